/*
 * Reads M50 unit statuses over one connection in two ways. Blocking commands run in the caller's
 * thread under the protocol's recursive mutex. M50AsyncHandler, created at bind with the same
 * shared mutex, answers queued request signals in the worker thread. Because both paths take that
 * mutex, a blocking command waits until the poller's current unit or group is done. A request
 * returns at once, and its result arrives later or, if the unit stays silent, never.
 */
#include "protocols/M50Protocol.h"

#include <QThread>

#include <mutex>

namespace detail {

// Example: subnet 0x100 reads units 0x104 and 0x304, since 0x300 & 0x100 is nonzero; 0x200 reads
// 0x204 and 0x304; 0x300 reads all three; 0 reads none.
const M50AsyncHandler::SubnetGroup M50AsyncHandler::kSubnetGroups[3] = {
    {0x100, 0x104},
    {0x200, 0x204},
    {0x300, 0x304},
};

namespace {

// One status read with the reply wait; the record is emitted only when the
// unit answered.
template <class Record, auto Command, auto Signal, class... Unit>
void readStatus(int handle, M50AsyncHandler& handler, Unit... unit)
{
    Record record;
    // A nonzero result means no usable reply, so nothing is emitted and a silent unit looks the
    // same as one never polled.
    if (Command(handle, unit..., record.bytes, 1) == 0)
        (handler.*Signal)(record);
}

} // namespace

M50AsyncHandler::M50AsyncHandler(int handle, std::tr1::shared_ptr<QRecursiveMutex> mutex)
    : QObject(nullptr), handle_(handle), mutex_(std::move(mutex))
{
}

M50AsyncHandler::~M50AsyncHandler() = default;

void M50AsyncHandler::readGroup(int unit)
{
    readStatus<M50_hmi_status, &m50_read_hmi_status, &M50AsyncHandler::statusHmiData>(handle_, *this, unit);
    readStatus<M50_heater_status, &m50_read_heater_status, &M50AsyncHandler::statusHeaterData>(
        handle_, *this, unit);
    readStatus<M50_evap_status, &m50_read_evap_status, &M50AsyncHandler::statusEvapData>(handle_, *this,
                                                                                         unit);
}

void M50AsyncHandler::getHHEStatus(int subnet)
{
    // The mutex is given up between groups, so a command of another thread
    // waiting for it goes out there and not in the middle of a group.
    bool first = true;
    for (const SubnetGroup& group : kSubnetGroups) {
        if (!(subnet & group.bits))
            continue;
        // A thread woken by the unlock needs a moment to take the mutex
        // before this one takes it again; the mutex is not fair.
        if (!first)
            QThread::yieldCurrentThread();
        first = false;
        std::lock_guard<QRecursiveMutex> lock(*mutex_);
        readGroup(group.unit);
    }
}

void M50AsyncHandler::getCondStatus()
{
    std::lock_guard<QRecursiveMutex> lock(*mutex_);
    readStatus<M50_cond_status, &m50_read_cond_status, &M50AsyncHandler::statusCondData>(handle_, *this);
}

void M50AsyncHandler::getHmiStatus(int addr)
{
    std::lock_guard<QRecursiveMutex> lock(*mutex_);
    // The quint16 cast keeps only the low 16 bits of addr, so 0x10005 reaches the unit as 5, as
    // with the blocking wrappers' quint16 addresses.
    readStatus<M50_hmi_status, &m50_read_hmi_status, &M50AsyncHandler::statusHmiData>(handle_, *this,
                                                                                      int(quint16(addr)));
}

void M50AsyncHandler::getHeaterStatus(int addr)
{
    std::lock_guard<QRecursiveMutex> lock(*mutex_);
    readStatus<M50_heater_status, &m50_read_heater_status, &M50AsyncHandler::statusHeaterData>(
        handle_, *this, int(quint16(addr)));
}

void M50AsyncHandler::getEvapStatus(int addr)
{
    std::lock_guard<QRecursiveMutex> lock(*mutex_);
    readStatus<M50_evap_status, &m50_read_evap_status, &M50AsyncHandler::statusEvapData>(
        handle_, *this, int(quint16(addr)));
}

} // namespace detail

M50Protocol::M50Protocol() : mutex_(new QRecursiveMutex)
{
    using detail::registerPayloadType;
    registerPayloadType<M50_cond_status>("M50_cond_status");
    // Each record type is registered twice, under its M50 name and its M58 alias, so a text
    // signature using either name resolves to the same type.
    registerPayloadType<M50_cond_status>("M58_cond_status");
    registerPayloadType<M50_hmi_status>("M50_hmi_status");
    registerPayloadType<M50_hmi_status>("M58_hmi_status");
    registerPayloadType<M50_heater_status>("M50_heater_status");
    registerPayloadType<M50_heater_status>("M58_heater_status");
    registerPayloadType<M50_evap_status>("M50_evap_status");
    registerPayloadType<M50_evap_status>("M58_evap_status");
}

M50Protocol::~M50Protocol() = default;

void M50Protocol::bind(int handle, QThread* workerThread)
{
    // The base never gets the worker thread, which serves only to host the poller below.
    Protocol::bind(handle, nullptr);
    if (!workerThread)
        return;
    detail::M50AsyncHandler* handler = poller_.start(this, workerThread, handle, mutex_);
    using H = detail::M50AsyncHandler;
    // Queued connections let each request signal return at once and run the read in the handler's
    // thread instead of the caller's.
    constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
    connect(this, &M50Protocol::getHHEStatus, handler, &H::getHHEStatus, queued);
    connect(this, &M50Protocol::getCondStatus, handler, &H::getCondStatus, queued);
    connect(this, &M50Protocol::getHmiStatus, handler, &H::getHmiStatus, queued);
    connect(this, &M50Protocol::getHeaterStatus, handler, &H::getHeaterStatus, queued);
    connect(this, &M50Protocol::getEvapStatus, handler, &H::getEvapStatus, queued);
    // Results are relayed to this object's signals of the same name, so receivers connect to the
    // protocol rather than to a handler replaced on each bind.
    poller_.relay(&H::statusCondData, this, &M50Protocol::statusCondData);
    poller_.relay(&H::statusHmiData, this, &M50Protocol::statusHmiData);
    poller_.relay(&H::statusHeaterData, this, &M50Protocol::statusHeaterData);
    poller_.relay(&H::statusEvapData, this, &M50Protocol::statusEvapData);
}

void M50Protocol::unbind()
{
    Protocol::unbind();
    poller_.stop();
}

// The payload is ignored, and true is returned for any type.
bool M50Protocol::receiveData(QVariant& data)
{
    Q_UNUSED(data);
    return true;
}

bool M50Protocol::requestHHEStatus(int subnet)
{
    emit getHHEStatus(subnet);
    // The signal goes out even without a poller; then nothing receives it, and false reports that
    // no result will follow.
    return bool(poller_);
}

bool M50Protocol::requestCondStatus()
{
    emit getCondStatus();
    return bool(poller_);
}

bool M50Protocol::requestHmiStatus(int addr)
{
    emit getHmiStatus(addr);
    return bool(poller_);
}

bool M50Protocol::requestHeaterStatus(int addr)
{
    emit getHeaterStatus(addr);
    return bool(poller_);
}

bool M50Protocol::requestEvapStatus(int addr)
{
    emit getEvapStatus(addr);
    return bool(poller_);
}

QString M50Protocol::read8001(int addr)
{
    // Nine zeroed bytes hold an 8-byte reply, and the last stays zero, so the text ends even when
    // the device fills all eight.
    char text[9] = {};
    if (!locked<&m50_read_8001>(quint16(addr), text))
        return QString();
    return family::replyText(text, 8);
}

bool M50Protocol::read8100(int addr, quint32& value) const
{
    unsigned char reply[4] = {};
    const bool ok = locked<&m50_read_8100>(quint16(addr), reply);
    // The four reply bytes are read little-endian; on failure value is set to 0 instead of keeping
    // what the caller passed in.
    value = ok ? wire::readLE<quint32>(reply) : 0;
    return ok;
}
