#pragma once

// Protocol class of the M51 family (type id 24, shared with M71): addressed
// units with numbered parameter blocks and status records, and no messages.
// Every command but the restart holds the protocol's mutex, so two threads
// sharing the object never interleave their commands.

#include <QRecursiveMutex>
#include <QString>
#include <QThread>


#include "devlink/families/m51.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

class M51Protocol : public Protocol
{
    Q_OBJECT

public:
    M51Protocol();
    ~M51Protocol() override;

    int type() const override { return DeviceType::M51; }

    // --- Commands to the unit addr: each waits for the reply, true when the
    // device accepted it.
    // Blocks of 100, 144, 204, 168, 40, 52 and 44 bytes, written back 10 higher.
    bool read8203(quint16 addr, void* block) { return locked<&m51_read_8203>(addr, block); }
    bool read8204(quint16 addr, void* block) { return locked<&m51_read_8204>(addr, block); }
    bool read8205(quint16 addr, void* block) { return locked<&m51_read_8205>(addr, block); }
    bool read8206(quint16 addr, void* block) { return locked<&m51_read_8206>(addr, block); }
    bool read8207(quint16 addr, void* block) { return locked<&m51_read_8207>(addr, block); }
    bool read8208(quint16 addr, void* block) { return locked<&m51_read_8208>(addr, block); }
    bool read8209(quint16 addr, void* block) { return locked<&m51_read_8209>(addr, block); }
    bool write8213(quint16 addr, const void* block) { return locked<&m51_write_8213>(addr, block); }
    bool write8214(quint16 addr, const void* block) { return locked<&m51_write_8214>(addr, block); }
    bool write8215(quint16 addr, const void* block) { return locked<&m51_write_8215>(addr, block); }
    bool write8216(quint16 addr, const void* block) { return locked<&m51_write_8216>(addr, block); }
    bool write8217(quint16 addr, const void* block) { return locked<&m51_write_8217>(addr, block); }
    bool write8218(quint16 addr, const void* block) { return locked<&m51_write_8218>(addr, block); }
    bool write8219(quint16 addr, const void* block) { return locked<&m51_write_8219>(addr, block); }
    // Records of 664, 200, 160, 248, 520, 160, 180, 192, 180 and 192 bytes,
    // zeroed first: a reply without payload leaves an all-zero record.
    bool read8301(quint16 addr, void* record) { return record_<&m51_read_8301, 664>(addr, record); }
    bool read8302(quint16 addr, void* record) { return record_<&m51_read_8302, 200>(addr, record); }
    bool read8303(quint16 addr, void* record) { return record_<&m51_read_8303, 160>(addr, record); }
    bool read8304(quint16 addr, void* record) { return record_<&m51_read_8304, 248>(addr, record); }
    bool read8305(quint16 addr, void* record) { return record_<&m51_read_8305, 520>(addr, record); }
    bool read8306(quint16 addr, void* record) { return record_<&m51_read_8306, 160>(addr, record); }
    bool read8307(quint16 addr, void* record) { return record_<&m51_read_8307, 180>(addr, record); }
    bool read8308(quint16 addr, void* record) { return record_<&m51_read_8308, 192>(addr, record); }
    bool read8309(quint16 addr, void* record) { return record_<&m51_read_8309, 180>(addr, record); }
    bool read8310(quint16 addr, void* record) { return record_<&m51_read_8310, 192>(addr, record); }
    bool write8413(quint16 addr, const void* record) { return locked<&m51_write_8413_88>(addr, record); }
    // 8-byte texts up to their first zero byte; empty when the command failed.
    QString read8001(int addr);
    QString readIdent(int addr);
    // Sent without waiting for a reply and without the lock.
    bool restart(int addr) { return family::callAsIs<&m51_restart>(handle_, int(quint16(addr))); }

private:
    template <auto Command, class... Args>
    bool locked(quint16 addr, Args&&... args)
    {
        return family::callLocked<Command>(mutex_, handle_, int(addr), std::forward<Args>(args)...);
    }
    template <auto Command, std::size_t Size>
    bool record_(quint16 addr, void* record)
    {
        if (record)
            std::memset(record, 0, Size);
        return locked<Command>(addr, record);
    }

    QRecursiveMutex mutex_;
};
