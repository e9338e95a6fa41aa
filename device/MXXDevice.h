#pragma once

// One device connection as the GUI thread sees it.
//
// A window creates one MXXDevice per device slot, connects its three signals
// (queued), and calls connectDevice() with a connection string. When
// connected() arrives it adds its protocol objects (addProtocol binds them);
// when disconnected() arrives the device object has already unbound and
// dropped them, and the window adds them again after the next connect.
//
// Ordering: connection-state changes and device messages reach the device
// object through one ordered queue and are applied in posting order, also
// while a receiver runs a nested event loop and while EventGuard is raised.
// So connected() comes before the first message of a connection, every
// message posted before the end of a connection reaches its protocols before
// they are unbound, and nothing of an earlier connection reaches the
// protocols of a newer one (each change and message carries its connection
// id and is dropped when that id is no longer the device's handle).
//
// Lifetime: the library's callbacks reach the device object only through a
// shared link that the destructor switches off, so no callback touches a
// destroyed device object, even from a communication thread that outlived its
// join time-out.
//
// Worker-thread contract (for the background pollers of families that have
// them): workerThread() runs from construction to a disconnect, is stopped at
// every disconnect (its event loop quits and the GUI thread waits for it
// without limit) and started again at every connect, before protocols are
// bound. A poller that lives in it therefore must
//   - re-arm its timers whenever the thread starts (connect to
//     QThread::started): timers registered before a stop do not survive it;
//     and stop them on QThread::finished (emitted in the worker thread
//     itself), since a timer can only be stopped from its own thread;
//   - keep every step short (at most one command time-out), since a
//     disconnect waits for the running step to end;
//   - never make a blocking queued call (Qt::BlockingQueuedConnection,
//     invokeMethod with a return value) to the GUI thread: the GUI thread may
//     be waiting for the worker to stop, which would deadlock both.

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <mutex>
#include <tr1/memory>
#include <vector>

#include "devlink/frame.h"
#include "device/MXXDeviceEvent.h"
#include "device/Protocol.h"

class MXXDevice;

namespace detail {

class DeviceLink;

// The connection-state callbacks handed to device_open. They run on the
// connection's communication thread and only post the change, with its
// connection id, to the device object's thread. Each returns 0.
int onDeviceConnected(int id, ProtocolContext* context, int type, void* owner);
int onDeviceConnectionError(int id, ProtocolContext* context, void* owner, int length);
int onDeviceDisconnected(int id, ProtocolContext* context, void* owner, int length);

} // namespace detail

// Process-wide guard, used on the GUI thread only. While it is raised,
// device objects queue device messages (and connection changes) without
// applying them; they are applied, oldest first, once it is lowered.
class EventGuard
{
public:
    static bool isBusy();
    // Raises the guard, processes pending non-input events for at most
    // 100 ms, lowers it again; returns 0.
    static int processEvents();

private:
    friend class MXXDevice;
    static void waitForGuard(MXXDevice* device);
};

class MXXDevice : public QObject
{
    Q_OBJECT

public:
    // Idle (type 0, handle -1), identification on; starts the worker thread.
    MXXDevice();
    // Stops the worker thread for good; closes a connection that is still
    // open and performs the disconnected processing (disconnected() is
    // emitted). Queued changes and messages are discarded.
    ~MXXDevice() override;

    // Opens a connection (device_open). True when the library accepted the
    // string; the outcome arrives later as connected(), connectionError() or
    // disconnected(). False, changing nothing, for a string the library
    // refuses, while a connection is already open (handle() != -1), and
    // from a slot of the disconnected() its destructor emits.
    bool connectDevice(const QString& connectionString);
    // When a connection is open: closes it (returns once its communication
    // thread ended, at most 5 s) and performs the disconnected processing, so
    // disconnected() has been emitted on return. Clears the display name.
    // A connection that a slot of disconnected() opens meanwhile stays open.
    // No connection: no library call, nothing emitted.
    void disconnectDevice();
    // Whether the next connectDevice asks the library to identify the device
    // (off: the family id reported is 9999).
    void setIdentify(bool identify);
    bool identify() const { return identify_; }

    // Binds protocol to the open connection and keeps it until the
    // connection ends. False, changing nothing, while no family has been
    // reported (type() 0), for an empty pointer, or when the same object is
    // already bound. Nothing checks that its type matches the device.
    bool addProtocol(const std::tr1::shared_ptr<Protocol>& protocol);
    // The bound protocol at index, or an empty pointer. Safe from a
    // communication thread (the transfer callbacks read it).
    std::tr1::shared_ptr<Protocol> protocol(int index) const;
    int protocolCount() const;

    int type() const { return type_; }
    int handle() const { return handle_; }
    const QString& connectionString() const { return connection_; }
    void setName(const QString& name);
    // The display name; else "Unknown" without a connection string; else the
    // name the library derives from the connection string (may be empty).
    QString name() const;
    // The worker thread (see the contract above).
    QThread* workerThread() const { return worker_; }
    // The owner pointer this object hands to the library with each
    // connection (the shared link, not the object itself). Message callbacks
    // receive it; tests pass it to a callback to post to this object.
    void* callbackOwner() const { return link_; }

signals:
    void connected();
    void connectionError();
    void disconnected();

public slots:
    // The three state changes, applied on the device object's thread when
    // their connection id is the current handle. Each returns 0.
    int onConnected(int type);
    int onConnectionError();
    int onDisconnected();

protected:
    bool event(QEvent* e) override;

private:
    friend class EventGuard;
    struct Pending
    {
        int change; // 0 device message, else a connection change
        int connectionId;
        int kind; // message: family kind; connected change: family id
        QVariant data;
    };

    void drain();
    void disconnectedProcessing(bool stopWorker);
    void stopWorker();
    void startWorker();
    void writeConsoleLine(const char* what) const;

    int type_;
    int handle_;
    QString connection_;
    bool identify_;
    std::vector<std::tr1::shared_ptr<Protocol>> protocols_;
    QList<Pending> pending_;
    bool draining_;
    QThread* worker_;
    QString name_;
    detail::DeviceLink* link_;
    mutable std::mutex protocolsMutex_;
};
