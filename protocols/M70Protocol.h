#pragma once

// Protocol class of the M70 family (type id 219, shared with M72): status,
// power-amplifier and modem status, peak lists and files sent by the device.
//
// File transfer: the owner arms a destination vector; the device then sends
// the file as chunks (message 9003), which the chunk handler copies into the
// vector at their offsets on the connection's communication thread. When the
// whole file has arrived it posts an M70_xfer_complete_t. The transfer state
// has a small lock of its own: the command lock is held by a command waiting
// for its reply, and the chunks arrive on the thread that delivers that reply.

#include <QThread>

#include <atomic>
#include <mutex>
#include <span>
#include <vector>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// Device status (message 9001 and the reply of 8003), delivered whole.
struct M70_status_t : RecordBlock<168> {};
SONDREX_RECORD_SIZE(M70_status_t, 168);

// Power-amplifier status (message 9203 and the reply of 8203 to unit 2),
// delivered whole.
struct M70_pa_status_t : RecordBlock<100> {};
SONDREX_RECORD_SIZE(M70_pa_status_t, 100);

// Modem status (message 9303), delivered whole.
struct M70_modem_status_t : RecordBlock<28> {};
SONDREX_RECORD_SIZE(M70_modem_status_t, 28);

// One peak; message 9002 carries a list of them back to back.
struct M70_peak_data_t : RecordBlock<73> {};
SONDREX_RECORD_SIZE(M70_peak_data_t, 73);

// A completed file transfer, built by the chunk handler: the number of the
// chunk that completed the file and the file's size.
struct M70_xfer_complete_t : RecordBlock<8> {
    quint32 chunk_number() const { return get<quint32, 0>(); }
    quint32 total_size() const { return get<quint32, 4>(); }
    void set_chunk_number(quint32 v) { set<quint32, 0>(v); }
    void set_total_size(quint32 v) { set<quint32, 4>(v); }
};
SONDREX_RECORD_SIZE(M70_xfer_complete_t, 8);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M70_status_t>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M70_pa_status_t>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M70_modem_status_t>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M70_peak_data_t>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M70_xfer_complete_t>)

class M70Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound, no destination, progress 0; registers the payload types under
    // the names the signals use.
    M70Protocol();
    ~M70Protocol() override;

    int type() const override { return DeviceType::M70; }
    // The base bind, then one handler per message id of the family. The
    // transfer state is left as it is.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();

    // Percent of the current file received, written for every chunk that
    // finds a destination. Any thread.
    float xferProgress() const;
    void setXferProgress(float percent);

    // The vector a file is written into (its size is the room for the file);
    // null: chunks are dropped. The vector must outlive its arming and keep
    // its size while armed. Once setXferDestination returns, no chunk is
    // being written into the vector it replaced, so that one may be freed.
    std::vector<char>* xferDestination() const;
    void setXferDestination(std::vector<char>* destination);

    // Applies one chunk (the payload of message 9003) to the armed
    // destination; called on the communication thread. True, with the
    // completion record filled, when this chunk completed the file: it ends
    // at the announced total and every byte of the file arrived since the
    // chunk at offset 0. A chunk that would pass the destination is dropped.
    bool handleXferData(const unsigned char* payload, int length, M70_xfer_complete_t* completion);

private:
    std::atomic<float> xferProgress_{0.0f};
    mutable std::mutex xferMutex_; // guards the destination and the received count
    std::vector<char>* xferDestination_ = nullptr;
    quint64 xferReceived_ = 0; // bytes copied since the current file's first chunk
};
