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
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include <QMutex>

#include "devlink/families/m70.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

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
    // completion record filled, when this chunk completed the file: every
    // byte of the file has arrived since its chunk at offset 0. A chunk sent
    // again replaces its bytes and counts them once; the file completes once.
    // A chunk that would pass the destination is dropped.
    bool handleXferData(const unsigned char* payload, int length, M70_xfer_complete_t* completion);

    // Emits the signal of the record's type; false for anything else.
    bool receiveData(QVariant& data) override;

    // --- Commands: each holds the protocol's mutex and waits for the reply;
    // true when the device accepted it. Main unit unless a PA method.
    bool readStatus(M70_status_t* status) { return locked<&m70_read_status>(status ? status->bytes : nullptr); }
    bool read8016(void* record) { return locked<&m70_read_8016>(record); }
    bool write8017(const void* record) { return locked<&m70_write_8017>(record); }
    bool write8004(int first, int second, int third) { return locked<&m70_write_8004>(first, second, third); }
    bool write8006(int value) { return locked<&m70_write_8006>(value); }
    bool write8018(int value) { return locked<&m70_write_8018>(value); }
    bool write8019(int value) { return locked<&m70_write_8019>(value); }
    bool write8020(int value) { return locked<&m70_write_8020>(value); }
    // {first, 1, second, third}
    bool write8010(int first, int second, int third) { return locked<&m70_write_8010>(first, 1, second, third); }
    // {first, 0, 0, 0}
    bool write8010(int first) { return locked<&m70_write_8010>(first, 0, 0, 0); }
    // {first, second, third, 1, fourth}
    bool write8011(int first, int second, int third, int fourth)
    {
        return locked<&m70_write_8011>(first, second, third, fourth);
    }
    // {1, 0, 0, 1, 0}
    bool write8011() { return locked<&m70_write_8011>(1, 0, 0, 0); }
    // The ten values, then value1 again.
    bool write8015(int value1, int value2, int value3, int value4, int value5, int value6,
                   int value7, int value8, int value9, int value10)
    {
        return locked<&m70_write_8015>(value1, value2, value3, value4, value5, value6, value7,
                                       value8, value9, value10);
    }
    bool writePa8310(quint8 value) { return locked<&m70_write_pa_8310>(int(value)); }
    bool writePa8306(float value) { return locked<&m70_write_pa_8306>(value); }

signals:
    void statusChanged(std::tr1::shared_ptr<M70_status_t> status);
    void paStatusChanged(std::tr1::shared_ptr<M70_pa_status_t> pa_status);
    void modemStatusChanged(std::tr1::shared_ptr<M70_modem_status_t> modem_status);
    void peakData(std::tr1::shared_ptr<M70_peak_data_t> peak_data);
    void xferComplete(std::tr1::shared_ptr<M70_xfer_complete_t> xfer_complete);

private:
    template <auto Command, class... Args>
    bool locked(Args&&... args)
    {
        return family::callLocked<Command>(mutex_, handle_, std::forward<Args>(args)...);
    }

    // The command mutex: one command of this object at a time.
    QMutex mutex_;
    std::atomic<float> xferProgress_{0.0f};
    // The file under way: started by a chunk at offset 0, ended by its
    // completion or a new destination.
    struct XferFile {
        bool active = false;
        quint32 firstChunk = 0; // number of the chunk at offset 0
        quint32 total = 0;
        // The byte ranges that arrived, begin -> end, disjoint and not
        // touching, and the number of bytes they cover.
        std::map<quint64, quint64> ranges;
        quint64 received = 0;

        void start(quint32 number, quint32 size);
        // Adds [begin, end); bytes already there are not counted again.
        void add(quint64 begin, quint64 end);
    };

    mutable std::mutex xferMutex_; // guards the destination and the file under way
    std::vector<char>* xferDestination_ = nullptr;
    XferFile xferFile_;
};
