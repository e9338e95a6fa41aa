#include "device/MXXDevice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <cstdio>

#include "device/MessageCallbacks.h"
#include "devlink/connstr.h"
#include "devlink/device.h"
#include "devlink/identify.h"
#include "devlink/settings.h"

namespace {

enum Change {
    Message = 0,
    Connected = 1,
    ConnectionFailed = 2,
    Ended = 3,
    Wake = 4, // not queued: asks a device held back by EventGuard to drain
};

// Event type of the connection-state hand-over; any free number serves.
QEvent::Type changeEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class ConnectionChangeEvent : public QEvent
{
public:
    ConnectionChangeEvent(int change, int connectionId, int family)
        : QEvent(changeEventType()), change(change), connectionId(connectionId), family(family)
    {
    }
    const int change;
    const int connectionId;
    const int family;
};

} // namespace

namespace detail {

// What the library's callbacks hold instead of the device object. The device
// object and every connection it opened share it: the device object switches
// it off in its destructor, and the last of them frees it. "connections"
// counts connections opened (device_open returned 0) minus connections whose
// end callback came; the two can arrive in either order.
class DeviceLink
{
public:
    explicit DeviceLink(MXXDevice* d) : device(d) {}

    // Posts e to the device object, or discards it once the device is gone.
    bool post(QEvent* e) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!device) {
            delete e;
            return false;
        }
        QCoreApplication::postEvent(device, e, Qt::NormalEventPriority);
        return true;
    }

    void connectionOpened()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++connections;
    }

    // One connection is done with the link (its end callback ran, or
    // device_open refused it). Frees the link when it was the last user.
    static void connectionDone(DeviceLink* link) noexcept
    {
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            --link->connections;
            last = !link->device && link->connections == 0;
        }
        if (last)
            delete link;
    }

    // The device object's destructor. A connection whose thread outlived its
    // join keeps the link until its end callback.
    static void switchOff(DeviceLink* link) noexcept
    {
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            link->device = nullptr;
            last = link->connections == 0;
        }
        if (last)
            delete link;
    }

    std::mutex mutex;
    MXXDevice* device;
    int connections = 0;
};

namespace {

int postChange(void* owner, int change, int connectionId, int family) noexcept
{
    if (!owner)
        return 0;
    try {
        static_cast<DeviceLink*>(owner)->post(new ConnectionChangeEvent(change, connectionId, family));
    } catch (...) {
        // Out of memory: the change is lost; nothing may unwind into the library.
    }
    return 0;
}

} // namespace

int onDeviceConnected(int id, ProtocolContext* context, int type, void* owner)
{
    Q_UNUSED(context);
    return postChange(owner, Connected, id, type);
}

int onDeviceConnectionError(int id, ProtocolContext* context, void* owner, int length)
{
    Q_UNUSED(context);
    Q_UNUSED(length);
    postChange(owner, ConnectionFailed, id, 0);
    if (owner)
        DeviceLink::connectionDone(static_cast<DeviceLink*>(owner));
    return 0;
}

int onDeviceDisconnected(int id, ProtocolContext* context, void* owner, int length)
{
    Q_UNUSED(context);
    Q_UNUSED(length);
    postChange(owner, Ended, id, 0);
    if (owner)
        DeviceLink::connectionDone(static_cast<DeviceLink*>(owner));
    return 0;
}

bool postDeviceEvent(void* owner, int connectionId, int kind, const QVariant& data) noexcept
{
    if (!owner)
        return false;
    try {
        return static_cast<DeviceLink*>(owner)->post(new MXXDeviceEvent(kind, data, connectionId));
    } catch (...) {
        return false;
    }
}

std::tr1::shared_ptr<Protocol> deviceProtocol(void* owner, int index) noexcept
{
    if (!owner)
        return std::tr1::shared_ptr<Protocol>();
    DeviceLink* link = static_cast<DeviceLink*>(owner);
    std::lock_guard<std::mutex> lock(link->mutex);
    if (!link->device)
        return std::tr1::shared_ptr<Protocol>();
    return link->device->protocol(index);
}

int deviceProtocolCount(void* owner) noexcept
{
    if (!owner)
        return 0;
    DeviceLink* link = static_cast<DeviceLink*>(owner);
    std::lock_guard<std::mutex> lock(link->mutex);
    return link->device ? link->device->protocolCount() : 0;
}

} // namespace detail

// ---------------------------------------------------------------------------
// EventGuard

namespace {
int guardCount = 0;                       // GUI thread only
QList<QPointer<MXXDevice>> guardWaiters; // devices holding events back
} // namespace

bool EventGuard::isBusy()
{
    return guardCount != 0;
}

int EventGuard::processEvents()
{
    ++guardCount;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
    --guardCount;
    if (guardCount == 0 && !guardWaiters.isEmpty()) {
        // Without this wake-up, events held back by the guard would wait for
        // the next device message, which never comes after a disconnect.
        const QList<QPointer<MXXDevice>> waiters = guardWaiters;
        guardWaiters.clear();
        for (const QPointer<MXXDevice>& device : waiters) {
            if (device)
                QCoreApplication::postEvent(device.data(), new ConnectionChangeEvent(Wake, 0, 0));
        }
    }
    return 0;
}

void EventGuard::waitForGuard(MXXDevice* device)
{
    for (const QPointer<MXXDevice>& waiting : guardWaiters) {
        if (waiting == device)
            return;
    }
    guardWaiters.append(QPointer<MXXDevice>(device));
}

// ---------------------------------------------------------------------------
// MXXDevice

MXXDevice::MXXDevice()
    : QObject(nullptr),
      type_(0),
      handle_(-1),
      identify_(true),
      draining_(false),
      worker_(new QThread),
      link_(new detail::DeviceLink(this))
{
    MXXDeviceEvent::reserveType();
    changeEventType();
    // Objects that pollers move into the worker thread may take the thread
    // object as their parent, which requires it to live in that thread. It
    // moves before the thread starts, so the move never races the start-up.
    worker_->moveToThread(worker_);
    worker_->start(QThread::InheritPriority);
}

MXXDevice::~MXXDevice()
{
    // From here on no callback reaches this object; queued changes and
    // messages are discarded with it.
    detail::DeviceLink::switchOff(link_);
    link_ = nullptr;

    stopWorker();
    delete worker_; // with any pollers parented to it
    worker_ = nullptr;

    if (handle_ != -1) {
        device_close(handle_);
        disconnectedProcessing(false);
    }
}

bool MXXDevice::connectDevice(const QString& connectionString)
{
    if (handle_ != -1)
        return false; // one connection at a time; the open one stays as it is
    if (!link_)
        return false; // being destroyed (a slot of its last disconnected())

    const QByteArray text = connectionString.toLocal8Bit();
    int id = -1;
    link_->connectionOpened();
    const int rc = device_open(text.constData(), &id, detail::onDeviceConnected,
                               detail::onDeviceConnectionError, detail::onDeviceDisconnected,
                               identify_ ? device_probe : nullptr,
                               identify_ ? device_identify : nullptr, link_);
    if (rc != 0) {
        detail::DeviceLink::connectionDone(link_);
        return false;
    }
    handle_ = id;
    connection_ = connectionString;
    return true;
}

void MXXDevice::disconnectDevice()
{
    const QString closedName = name_;
    if (handle_ != -1) {
        device_close(handle_);
        // The ended change that the connection posted meanwhile carries an id
        // that is no longer the handle after this, so it is dropped.
        disconnectedProcessing(true);
        // A slot of disconnected() (connected directly) may already have
        // opened the next connection: its handle and any name given to it
        // stay, or its outcome would be dropped and the connection never
        // closed.
        if (handle_ != -1) {
            if (name_ == closedName)
                name_.clear();
            return;
        }
    }
    handle_ = -1;
    name_.clear();
}

void MXXDevice::setIdentify(bool identify)
{
    identify_ = identify;
}

bool MXXDevice::addProtocol(const std::tr1::shared_ptr<Protocol>& protocol)
{
    if (type_ == 0 || !protocol)
        return false;
    {
        std::lock_guard<std::mutex> lock(protocolsMutex_);
        for (const std::tr1::shared_ptr<Protocol>& bound : protocols_) {
            if (bound.get() == protocol.get())
                return false;
        }
        protocols_.push_back(protocol);
    }
    protocol->bind(handle_, worker_);
    return true;
}

std::tr1::shared_ptr<Protocol> MXXDevice::protocol(int index) const
{
    std::lock_guard<std::mutex> lock(protocolsMutex_);
    if (index < 0 || static_cast<size_t>(index) >= protocols_.size())
        return std::tr1::shared_ptr<Protocol>();
    return protocols_[static_cast<size_t>(index)];
}

int MXXDevice::protocolCount() const
{
    std::lock_guard<std::mutex> lock(protocolsMutex_);
    return static_cast<int>(protocols_.size());
}

void MXXDevice::setName(const QString& name)
{
    name_ = name;
}

QString MXXDevice::name() const
{
    if (!name_.isEmpty())
        return name_;
    if (connection_.isEmpty())
        return QStringLiteral("Unknown");
    const QByteArray text = connection_.toUtf8().left(127);
    char output[128] = {};
    const char* derived = comm_display_name(text.constData(), output);
    output[127] = '\0';
    return derived ? QString::fromUtf8(derived) : QString();
}

int MXXDevice::onConnected(int type)
{
    writeConsoleLine("connected ");
    type_ = type;
    startWorker();
    emit connected();
    return 0;
}

int MXXDevice::onConnectionError()
{
    writeConsoleLine("connection error ");
    handle_ = -1;
    emit connectionError();
    return 0;
}

int MXXDevice::onDisconnected()
{
    disconnectedProcessing(true);
    return 0;
}

void MXXDevice::disconnectedProcessing(bool stopWorkerThread)
{
    writeConsoleLine("disconnected ");
    // Re-read the list at every step: an unbind may reach code that adds a
    // protocol, which must be unbound as well before the list is dropped.
    for (size_t i = 0; i < protocols_.size(); ++i) {
        std::tr1::shared_ptr<Protocol> bound = protocols_[i];
        bound->unbind();
    }
    if (stopWorkerThread)
        stopWorker();
    {
        std::lock_guard<std::mutex> lock(protocolsMutex_);
        protocols_.clear();
    }
    connection_.clear();
    type_ = 0;
    handle_ = -1;
    emit disconnected();
}

void MXXDevice::stopWorker()
{
    if (!worker_)
        return;
    worker_->quit();
    worker_->wait();
}

void MXXDevice::startWorker()
{
    if (worker_ && !worker_->isRunning())
        worker_->start(QThread::InheritPriority);
}

void MXXDevice::writeConsoleLine(const char* what) const
{
    // The PIN of a Bluetooth connection string never reaches the console.
    const QByteArray text = connection_.toUtf8();
    QByteArray masked(text.size() + 64, '\0');
    if (settings_mask_pin(text.constData(), masked.data(), static_cast<int>(masked.size())) != 0)
        masked.clear();
    std::fputs(what, stdout);
    std::fputs(masked.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool MXXDevice::event(QEvent* e)
{
    if (e->type() == MXXDeviceEvent::EventType) {
        const MXXDeviceEvent* message = dynamic_cast<const MXXDeviceEvent*>(e);
        if (!message)
            return QObject::event(e);
        pending_.append(Pending{Message, message->connectionId(), message->kind(), message->data()});
        drain();
        return true;
    }
    if (e->type() == changeEventType()) {
        const ConnectionChangeEvent* change = static_cast<const ConnectionChangeEvent*>(e);
        if (change->change != Wake)
            pending_.append(Pending{change->change, change->connectionId, change->family, QVariant()});
        drain();
        return true;
    }
    return QObject::event(e);
}

void MXXDevice::drain()
{
    if (draining_)
        return; // the drain further up the stack delivers it, in order
    if (EventGuard::isBusy()) {
        EventGuard::waitForGuard(this);
        return;
    }
    draining_ = true;
    QPointer<MXXDevice> self(this);
    while (!pending_.isEmpty()) {
        Pending item = pending_.takeFirst();
        if (item.change == Message) {
            // A message of a connection this device has left is dropped; 0
            // ties a message to no connection.
            if (item.connectionId != 0 && item.connectionId != handle_)
                continue;
            // Re-read the list at every step: a receiver may add protocols or
            // disconnect. The reference keeps the protocol alive meanwhile.
            for (size_t i = 0; i < protocols_.size(); ++i) {
                std::tr1::shared_ptr<Protocol> receiver = protocols_[i];
                receiver->receiveData(item.data);
                if (!self)
                    return; // a receiver destroyed the device object
            }
            continue;
        }
        if (handle_ == -1 || item.connectionId != handle_)
            continue; // a change of a connection this device has already left
        switch (item.change) {
        case Connected:
            onConnected(item.kind);
            break;
        case ConnectionFailed:
            onConnectionError();
            break;
        case Ended:
            onDisconnected();
            break;
        default:
            break;
        }
        if (!self)
            return;
    }
    draining_ = false;
}
