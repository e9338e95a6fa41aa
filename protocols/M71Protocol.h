#pragma once

// Protocol class of the M71 controller family (type id 24, shared with M51).

#include <QThread>

#include <span>

#include <QRecursiveMutex>
#include <QString>

#include "devlink/families/m71.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Controller status (message 9203), delivered whole.
struct M71_ctrl_status : RecordBlock<384> {};
SONDREX_RECORD_SIZE(M71_ctrl_status, 384);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M71_ctrl_status>)

class M71Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M71Protocol();
    ~M71Protocol() override;

    int type() const override { return DeviceType::M71; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits ctrlStatus; false for anything else.
    bool receiveData(QVariant& data) override;

    // --- Commands: true when the device accepted it. The controller's
    // commands go to unit 4, the service commands to the caller's unit.
    bool readParams(void* block) { return locked<&m71_read_params>(block); }
    bool writeParams(const void* block) { return locked<&m71_write_params>(block); }
    // The record is zeroed first. wait false: true once the request is sent;
    // the status then arrives as ctrlStatus (message 9203).
    bool readStatus(M71_ctrl_status* status, bool wait);
    bool query8101(int addr, int index, void* block) const
    {
        return locked<&m71_query_8101>(int(quint16(addr)), index, block);
    }
    // value is 0 when the command fails.
    bool read8100(int addr, quint32& value) const;
    bool write8102(int addr, int index, const void* data, int length) const
    {
        return locked<&m71_write_8102>(int(quint16(addr)), index, data, length);
    }
    // Only the low 8 bits of code travel, widened to 32 bits.
    bool write8103(int addr, quint8 code, int value) const
    {
        return locked<&m71_write_8103>(int(quint16(addr)), int(code), value);
    }
    // Not locked. 8-byte texts up to their first zero byte; empty on failure.
    QString read8001(int addr);
    QString readIdent(int addr);
    // To the controller (unit 4), sent without waiting and without the lock.
    bool restart() { return family::callAsIs<&m71_restart>(handle_, kController); }

    static constexpr int kController = 4;

signals:
    void ctrlStatus(std::tr1::shared_ptr<M71_ctrl_status> status);

private:
    template <auto Command, class... Args>
    bool locked(Args&&... args) const
    {
        return family::callLocked<Command>(mutex_, handle_, std::forward<Args>(args)...);
    }

    // mutable: the const commands hold it too.
    mutable QRecursiveMutex mutex_;
};
