#pragma once

// Base of every device protocol class, and the one table of device family
// type ids.
//
// A protocol object stands for one family's message set and command set.
// While bound to an open connection it keeps that connection's id (handle()),
// sends the family's commands with it, and turns the device messages that the
// device object hands to receiveData() into typed signals. The device object
// (MXXDevice) owns the binding: it binds a protocol when the protocol is
// added to a connected device and unbinds it when the connection ends; the
// same protocol object is bound again to each new connection.
//
// Threads:
// - Protocol objects live on the GUI thread; bind(), unbind() and
//   receiveData() are called only there.
// - Command methods run on the calling thread and block it until the device
//   answers or the command's time-out passes.
// - The message handlers a family registers in bind() run on the
//   connection's communication thread. They never touch the protocol object:
//   they build a payload and post it to the device object (see
//   device/MessageCallbacks.h).
// - workerThread in bind() is the device object's worker thread (may be
//   null). Only families with background pollers use it. A poller moved into
//   it must follow the worker-thread contract documented in
//   device/MXXDevice.h: the thread is stopped at every disconnect and started
//   again at every connect, so re-arm timers from QThread::started, keep every
//   step short, and never make a blocking queued call to the GUI thread.

#include <QObject>
#include <QThread>
#include <QVariant>

#include <tr1/memory>

// Device family type ids, as the link library's identification reports them
// and as each protocol class returns from type(). Three ids name a family
// group rather than one class (22: M50 and M55; 24: M51 and M71; 219: M70 and
// M72). The numbers follow no order of the family names.
namespace DeviceType {
enum : int {
    None = 0, // not connected, or not identified yet
    M15 = 1,
    M16 = 2,
    M17 = 3,
    M18 = 4,
    M20 = 5,
    M22 = 6,
    M23 = 7,
    M24 = 8,
    M26 = 9,
    M21 = 10,
    M28 = 11,
    M30 = 12,
    M32 = 13,
    M34 = 14,
    M36 = 15,
    M38 = 16,
    M40 = 17,
    M41 = 18,
    M58 = 20,
    M56 = 21,
    M50 = 22,
    M55 = 22,
    M52 = 23,
    M51 = 24,
    M71 = 24,
    M60 = 26,
    M48 = 72,
    M70 = 219,
    M72 = 219,
    MCH = 254,
    Unidentified = 9999, // connection opened without identification
};
}

class Protocol : public QObject
{
    Q_OBJECT

public:
    // Unbound (handle -1), no parent. Held by std::tr1::shared_ptr by the
    // windows that create it and by each MXXDevice it is bound to.
    Protocol();
    // Neither unbinds nor closes anything.
    ~Protocol() override;

    // Stores the handle and emits bindStateChanged(true). A family override
    // calls this first, then registers its message handlers with
    // device_add_handler (one per message id, in its table's order).
    virtual void bind(int handle, QThread* workerThread);
    // Sets the handle to -1 and emits bindStateChanged(false). Handlers stay
    // registered: they belong to the connection and end with it.
    virtual void unbind();
    // The family type id (DeviceType).
    virtual int type() const = 0;

    bool isBound() const { return handle_ != -1; }
    // The bound connection id, -1 while unbound. Command methods pass it as
    // the first argument of the family's command functions; while unbound the
    // library refuses -1 and the method returns false.
    int handle() const { return handle_; }

    // When bound: closes the device connection (device_close) and returns
    // true when that succeeded; the handle stays until the device object's
    // disconnect handling unbinds. When unbound: false, no library call.
    bool closeConnection();

signals:
    void bindStateChanged(bool is_bound);

public slots:
    // Called by the device object, on the GUI thread, for every device
    // message while bound. An override emits the matching typed signal and
    // returns true when the payload is one of its family's; the base returns
    // false and does nothing.
    virtual bool receiveData(QVariant& data);

protected:
    int handle_;
};

typedef std::tr1::shared_ptr<Protocol> ProtocolPtr;
