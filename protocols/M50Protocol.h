#pragma once

// Protocol class of the M50 family (type id 22, shared with M55): addressed
// units behind one connection (the condenser at unit 5, operator-panel,
// heater and evaporator units at the caller's addresses). The family sends no
// messages: unit statuses are read on request, either by the blocking
// wrappers or by the background poller (detail::M50AsyncHandler), which runs
// in the device object's worker thread and answers the request signals with
// the result signals.

#include <QRecursiveMutex>
#include <QString>
#include <QThread>
#include <QVariant>

#include <tr1/memory>

#include "devlink/families/m50.h"
#include "device/Protocol.h"
#include "protocols/BackgroundPoller.h"
#include "protocols/ProtocolPattern.h"

// Unit status records, copied whole from their read replies and passed by
// value under their own names.
struct M50_cond_status : RecordBlock<136> {};
SONDREX_RECORD_SIZE(M50_cond_status, 136);
struct M50_hmi_status : RecordBlock<54> {};
SONDREX_RECORD_SIZE(M50_hmi_status, 54);
struct M50_heater_status : RecordBlock<152> {};
SONDREX_RECORD_SIZE(M50_heater_status, 152);
struct M50_evap_status : RecordBlock<140> {};
SONDREX_RECORD_SIZE(M50_evap_status, 140);

Q_DECLARE_METATYPE(M50_cond_status)
Q_DECLARE_METATYPE(M50_hmi_status)
Q_DECLARE_METATYPE(M50_heater_status)
Q_DECLARE_METATYPE(M50_evap_status)

namespace detail {

// The M50 poller: reads unit statuses in the worker thread when its slots
// are invoked (queued, by M50Protocol) and emits each record that was read;
// a unit that does not answer emits nothing. It holds the protocol's mutex
// for a whole single-unit read and for each subnet group.
class M50AsyncHandler : public QObject
{
    Q_OBJECT

public:
    M50AsyncHandler(int handle, std::tr1::shared_ptr<QRecursiveMutex> mutex);
    ~M50AsyncHandler() override;

    // The subnet groups of getHHEStatus: a group is read when the subnet
    // value has one of its bits set. The last group (0x304) answers for
    // either subnet.
    struct SubnetGroup {
        int bits;
        int unit;
    };
    static const SubnetGroup kSubnetGroups[3];

signals:
    void statusCondData(M50_cond_status status);
    void statusHmiData(M50_hmi_status status);
    void statusHeaterData(M50_heater_status status);
    void statusEvapData(M50_evap_status status);

public slots:
    void getHHEStatus(int subnet);
    void getCondStatus();
    void getHmiStatus(int addr);
    void getHeaterStatus(int addr);
    void getEvapStatus(int addr);

private:
    // Operator panel, heater and evaporator of one unit, each read whatever
    // the one before returned.
    void readGroup(int unit);

    int handle_;
    std::tr1::shared_ptr<QRecursiveMutex> mutex_;
};

} // namespace detail

class M50Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound, no poller; registers the status records under their names
    // (and the M58 aliases older receivers connect by).
    M50Protocol();
    ~M50Protocol() override;

    // The base bind; with a worker thread, a new poller for this connection
    // replaces the one before.
    void bind(int handle, QThread* workerThread) override;
    // The base unbind; the poller is deleted.
    void unbind() override;
    int type() const override { return DeviceType::M50; }
    // The family posts nothing; whatever arrives is accepted.
    bool receiveData(QVariant& data) override;

    // Requests to the poller: each emits its request signal and returns
    // whether a poller is there to take it; the result, if any, comes later
    // as a result signal.
    bool requestHHEStatus(int subnet);
    bool requestCondStatus();
    bool requestHmiStatus(int addr);
    bool requestHeaterStatus(int addr);
    bool requestEvapStatus(int addr);

    // --- Commands: each waits for the reply, true when the device accepted
    // it. These hold the protocol's mutex, so they land between the poller's
    // groups, never inside one.
    QString read8001(int addr);
    bool readHmiParams(quint16 addr, void* block) { return locked<&m50_read_hmi_params>(addr, block); }
    bool readHmiStatus(quint16 addr, M50_hmi_status* status)
    {
        return locked<&m50_read_hmi_status>(addr, bytesOf(status));
    }
    bool writeHmiParams(quint16 addr, const void* block)
    {
        return locked<&m50_write_hmi_params>(addr, block);
    }
    bool readCondParams(void* block) { return lockedNoUnit<&m50_read_cond_params>(block); }
    bool readEvapParams(quint16 addr, void* block) { return locked<&m50_read_evap_params>(addr, block); }
    bool readHeaterParams(quint16 addr, void* block)
    {
        return locked<&m50_read_heater_params>(addr, block);
    }
    bool readCondStatus(M50_cond_status* status)
    {
        return lockedNoUnit<&m50_read_cond_status>(bytesOf(status));
    }
    bool readEvapStatus(quint16 addr, M50_evap_status* status)
    {
        return locked<&m50_read_evap_status>(addr, bytesOf(status));
    }
    bool readHeaterStatus(quint16 addr, M50_heater_status* status)
    {
        return locked<&m50_read_heater_status>(addr, bytesOf(status));
    }
    bool writeCondParams(const void* block) { return lockedNoUnit<&m50_write_cond_params>(block); }
    bool writeEvapParams(quint16 addr, const void* block)
    {
        return locked<&m50_write_evap_params>(addr, block);
    }
    bool writeHeaterParams(quint16 addr, const void* block)
    {
        return locked<&m50_write_heater_params>(addr, block);
    }
    bool query8101(int addr, int index, void* block) const
    {
        return locked<&m50_query_8101>(quint16(addr), index, block);
    }
    // value is 0 when the command fails.
    bool read8100(int addr, quint32& value) const;
    bool write8102(int addr, int index, const void* data, int length) const
    {
        return locked<&m50_write_8102>(quint16(addr), index, data, length);
    }
    // Only the low 8 bits of code travel, widened to 32 bits.
    bool write8103(int addr, quint8 code, int value) const
    {
        return locked<&m50_write_8103>(quint16(addr), int(code), value);
    }
    // Not locked: short unit commands that may run between a group's reads.
    bool read8415(quint16 addr, void* block) { return family::call<&m50_read_8415>(handle_, int(addr), block); }
    bool exec8416(quint16 addr) { return family::call<&m50_exec_8416>(handle_, int(addr)); }
    bool writeHmi8411(quint16 addr, const void* record)
    {
        return family::call<&m50_write_hmi_8411>(handle_, int(addr), record);
    }
    bool writeHeater8412(quint16 addr, const void* record)
    {
        return family::call<&m50_write_heater_8412>(handle_, int(addr), record);
    }
    bool writeCond8413(const void* record) { return family::call<&m50_write_cond_8413>(handle_, record); }
    bool writeEvap8414(quint16 addr, const void* record)
    {
        return family::call<&m50_write_evap_8414>(handle_, int(addr), record);
    }
    // Waits for the reply (unlike the restarts of the other families).
    bool restart(int addr) { return family::call<&m50_restart>(handle_, int(quint16(addr))); }

    // The current poller (for tests); null while there is none.
    detail::M50AsyncHandler* poller() const { return poller_.get(); }

signals:
    void getHHEStatus(int subnet);
    void getCondStatus();
    void getHmiStatus(int addr);
    void getHeaterStatus(int addr);
    void getEvapStatus(int addr);
    void statusCondData(M50_cond_status status);
    void statusHmiData(M50_hmi_status status);
    void statusHeaterData(M50_heater_status status);
    void statusEvapData(M50_evap_status status);

private:
    template <auto Command, class... Args>
    bool locked(quint16 addr, Args&&... args) const
    {
        return family::callLocked<Command>(*mutex_, handle_, int(addr), std::forward<Args>(args)...);
    }
    template <auto Command, class... Args>
    bool lockedNoUnit(Args&&... args) const
    {
        return family::callLocked<Command>(*mutex_, handle_, std::forward<Args>(args)...);
    }
    template <class Record>
    static unsigned char* bytesOf(Record* record)
    {
        return record ? record->bytes : nullptr;
    }

    std::tr1::shared_ptr<QRecursiveMutex> mutex_;
    family::BackgroundPoller<detail::M50AsyncHandler> poller_;
};
