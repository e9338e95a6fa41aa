#pragma once

// Protocol class of the M55 family (type id 22, shared with M50): status records.

#include <QThread>

#include <span>

#include <QRecursiveMutex>

#include "devlink/families/m55.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Device status (message 9001 and the reply of 8200), delivered whole.
struct M55_status_t : RecordBlock<248> {};
SONDREX_RECORD_SIZE(M55_status_t, 248);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M55_status_t>)

class M55Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M55Protocol();
    ~M55Protocol() override;

    int type() const override { return DeviceType::M55; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits statusChanged; false for anything else.
    bool receiveData(QVariant& data) override;

    // --- Commands: each holds the protocol's mutex and waits for the reply
    // unless said otherwise; true when the device accepted it.
    // 8311 in mode 1 (two values) or mode 0 (three values); the 56-byte
    // reply goes to reply (may be null) only when the command succeeded.
    bool query8311(quint16 id, float first, float second, void* reply);
    bool query8311(quint16 id, float first, float second, float third, void* reply);
    // Up to length bytes into buffer, their count into received. Without a
    // buffer the request goes out without waiting (true once it is sent).
    bool query8323(int value, int length, void* buffer, int* received);
    bool readParams(void* block) { return locked<&m55_read_params>(block); }
    bool writeParams(const void* block) { return locked<&m55_write_params>(block); }
    // The record is zeroed first. argument 0: reads the status; else sends
    // the argument without waiting (true once sent, the record stays zero;
    // the status arrives later as statusChanged).
    bool readStatus(M55_status_t* status, int argument);
    bool write8301(int value) { return locked<&m55_write_8301>(value); }
    bool write8306(int value) { return locked<&m55_write_8306>(value); }
    bool write8320(int value) { return locked<&m55_write_8320>(value); }
    bool write8304(float value) { return locked<&m55_write_8304>(value); }
    bool write8305(float value) { return locked<&m55_write_8305>(value); }
    bool exec8203() { return locked<&m55_exec_8203>(); }
    bool exec8307() { return locked<&m55_exec_8307>(); }
    bool exec8308() { return locked<&m55_exec_8308>(); }
    bool exec8309() { return locked<&m55_exec_8309>(); }
    bool exec8321() { return locked<&m55_exec_8321>(); }

signals:
    void statusChanged(std::tr1::shared_ptr<M55_status_t> status);

private:
    template <auto Command, class... Args>
    bool locked(Args&&... args)
    {
        return family::callLocked<Command>(mutex_, handle_, std::forward<Args>(args)...);
    }
    bool query8311(quint16 mode, quint16 id, float v0, float v1, float v2, float v3, float v4,
                   void* reply);

    QRecursiveMutex mutex_;
};
