// The background poller of a protocol class (the M26 and M50 families): an
// object that does a family's slow device reads in the device object's
// worker thread, reached only through queued signals of its protocol.
//
// A protocol keeps one BackgroundPoller<Handler> member:
//   bind:   poller_.start(this, workerThread, handle, mutex_) after the base bind,
//           then connects its request signals to the handler (queued) and the
//           handler's result signals to its own (queued, signal to signal);
//   unbind: poller_.stop() after the base unbind.
// The handler shares the protocol's recursive mutex, so a transfer of the GUI
// thread and one of the handler never interleave on one device.
//
// Lifetime: the handler is parented to the worker thread object (deleted with
// it when the device object goes) and deleted on unbind, so a binding leaves
// no handler behind that would still read a closed connection when a request
// reaches it. It follows the worker-thread contract of device/MXXDevice.h: no
// timer, every step at most a few command time-outs, no blocking call to the
// GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <utility>

namespace family {

template <class Handler>
class BackgroundPoller
{
public:
    BackgroundPoller() = default;
    BackgroundPoller(const BackgroundPoller&) = delete;
    BackgroundPoller& operator=(const BackgroundPoller&) = delete;
    ~BackgroundPoller() { stop(); }

    // Replaces the handler by a new one made from args, living in
    // workerThread (not null: a protocol bound without a worker thread starts
    // no poller); requester is the protocol whose signals reach it.
    template <class... Args>
    Handler* start(QObject* requester, QThread* workerThread, Args&&... args)
    {
        stop();
        requester_ = requester;
        Handler* handler = new Handler(std::forward<Args>(args)...);
        handler->moveToThread(workerThread);
        // Same thread as the handler now (the device object moves its worker
        // thread object into the thread itself), so the parent is legal.
        handler->setParent(workerThread);
        handler_ = handler;
        return handler;
    }

    // Deletes the handler: at once while its thread is stopped (nothing runs
    // in it then), else once its running step has ended. Its connections are
    // cut first, so no request made after stop() reaches it.
    void stop()
    {
        Handler* handler = handler_.data();
        handler_.clear();
        if (!handler)
            return;
        if (requester_)
            QObject::disconnect(requester_, nullptr, handler, nullptr);
        QObject::disconnect(handler, nullptr, nullptr, nullptr);
        QThread* thread = handler->thread();
        if (thread && thread->isRunning())
            handler->deleteLater();
        else
            delete handler;
    }

    Handler* get() const { return handler_.data(); }
    explicit operator bool() const { return !handler_.isNull(); }

private:
    QPointer<Handler> handler_;
    QObject* requester_ = nullptr;
};

} // namespace family
