#pragma once

// Protocol class of the M72 family (type id 219, shared with M70): status,
// power-amplifier, modem and trigger status, and files sent by the device.
//
// File transfer: the device sends each file as chunks (message 9003) that
// continue one another; the chunk handler appends them to one of two buffers
// used in turn, on the connection's communication thread, and emits
// xferComplete there with the finished file, so a receiver on another thread
// connects queued. The file before stays intact in the other buffer while
// the next one fills. The transfer state has a small lock of its own: the
// command lock is held by a command waiting for its reply, and the chunks
// arrive on the thread that delivers that reply.

#include <QByteArray>
#include <QThread>

#include <mutex>
#include <span>

#include <QMutex>
#include <QString>

#include "devlink/families/m72.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Device status (message 9001 and the reply of 8003 to unit 3), delivered
// whole.
struct M72_status_t : RecordBlock<828> {};
SONDREX_RECORD_SIZE(M72_status_t, 828);

// Power-amplifier status (message 9203), delivered whole.
struct M72_pa_status_t : RecordBlock<100> {};
SONDREX_RECORD_SIZE(M72_pa_status_t, 100);

// Modem status (message 9403), delivered whole.
struct M72_modem_status_t : RecordBlock<304> {};
SONDREX_RECORD_SIZE(M72_modem_status_t, 304);

// Trigger status (message 9503), delivered whole.
struct M72_trigger_status_t : RecordBlock<112> {};
SONDREX_RECORD_SIZE(M72_trigger_status_t, 112);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M72_status_t>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M72_pa_status_t>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M72_modem_status_t>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M72_trigger_status_t>)

class M72Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound, empty transfer state; registers the payload types under the
    // names the signals use.
    M72Protocol();
    ~M72Protocol() override;

    int type() const override { return DeviceType::M72; }
    // The base bind, then one handler per message id of the family; then a
    // fresh transfer state (no file under way, counts and last chunk 0; the
    // buffers keep their contents).
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();

    // Room reserved ahead for a file: a device-announced size is believed
    // only up to this; a larger file grows as its chunks arrive.
    static constexpr int xferReserveLimit = 1 << 20;

    // Applies one chunk (the payload of message 9003, length bytes): a chunk
    // at offset 0 starts a file in the other buffer, a chunk that continues
    // the file is appended, any other is counted and ends the file under way.
    // A chunk that would carry the file past its announced size is dropped.
    // Emits xferComplete, on the calling thread, when the file reaches its
    // size. Called on the communication thread.
    void handleXferData(const void* chunk, int length);

    // A copy of the transfer state, for diagnostics.
    struct XferState {
        bool active = false;       // a file is being received
        int received = 0;          // its bytes so far: the offset the next chunk must have
        int index = 0;             // the buffer in use, 0 or 1
        quint32 lastChunk = 0;     // the chunk that completed the last file, 0: none
        int outOfSequence = 0;     // chunks whose offset did not continue the file
        int missed = 0;            // files whose first chunk did not follow the last one's
    };
    XferState xferState() const;
    // Buffer 0 or 1 (a shared copy); empty for another index.
    QByteArray xferBuffer(int index) const;

    // Emits the signal of the record's type; false for anything else. The
    // finished files never come this way.
    bool receiveData(QVariant& data) override;

    // --- Commands: each holds the protocol's mutex and waits for the reply;
    // true when the device accepted it. Main unit (3) unless said otherwise.
    bool readStatus(M72_status_t* status) { return locked<&m72_read_status>(status ? status->bytes : nullptr); }
    bool read8016(void* record) { return locked<&m72_read_8016>(record); }
    bool write8017(const void* record) { return locked<&m72_write_8017>(record); }
    bool write8018(int value) { return locked<&m72_write_8018>(value); }
    bool write8019(int value) { return locked<&m72_write_8019>(value); }
    bool write8020(int value) { return locked<&m72_write_8020>(value); }
    // {first, 1, second, third}
    bool write8010(int first, int second, int third) { return locked<&m72_write_8010>(first, 1, second, third); }
    // {first, 0, 0, 0}
    bool write8010(int first) { return locked<&m72_write_8010>(first, 0, 0, 0); }
    // {first, second, third, 1, fourth}
    bool write8011(int first, int second, int third, int fourth)
    {
        return locked<&m72_write_8011>(first, second, third, fourth);
    }
    // {1, 0, 0, 1, 0}
    bool write8011() { return locked<&m72_write_8011>(1, 0, 0, 0); }
    // The low byte of value.
    bool write8060(int value) { return locked<&m72_write_8060>(value); }
    bool read8064(void* byte) { return locked<&m72_read_8064>(byte); }
    // The 8-byte record travels as 7 packed bytes.
    bool read8065(void* record) { return locked<&m72_read_8065>(record); }
    bool write8061(const void* record) { return locked<&m72_write_8061>(record); }
    bool read8066(void* block) { return locked<&m72_read_8066>(block); }
    bool write8067(int value, const void* record) { return locked<&m72_write_8067>(value, record); }
    // Unit 4.
    bool read8501(void* record) { return locked<&m72_read_8501>(record); }
    bool write8502(const void* record) { return locked<&m72_write_8502>(record); }
    bool exec8505() { return locked<&m72_exec_8505>(); }
    // Unit 1: the value truncated to an i32. A value no i32 holds (NaN,
    // infinite, out of range) is refused without sending.
    bool write8405(float value);
    // The power amplifier (unit 2).
    bool writePa8310(quint8 value) { return locked<&m72_write_pa_8310>(int(value)); }
    bool writePa8306(float value) { return locked<&m72_write_pa_8306>(value); }
    // The unit addr: 8-byte texts up to their first zero byte; empty on failure.
    QString read8001(int addr);
    QString readIdent(int addr);

signals:
    void drStatusChanged(std::tr1::shared_ptr<M72_status_t> status);
    void paStatusChanged(std::tr1::shared_ptr<M72_pa_status_t> pa_status);
    void modemStatusChanged(std::tr1::shared_ptr<M72_modem_status_t> modem_status);
    void triggerStatusChanged(std::tr1::shared_ptr<M72_trigger_status_t> trigger_status);
    void xferComplete(QByteArray pXFerBuffer);

private:
    template <auto Command, class... Args>
    bool locked(Args&&... args)
    {
        return family::callLocked<Command>(mutex_, handle_, std::forward<Args>(args)...);
    }

    // The command mutex: one command of this object at a time.
    QMutex mutex_;
    mutable std::mutex xferMutex_; // guards everything below
    QByteArray xferBuffers_[2];
    XferState xfer_;
};
