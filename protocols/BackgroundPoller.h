// The background poller of a protocol class (the M26 and M50 families): an
// object that does a family's slow device reads in the device object's
// worker thread, reached only through queued signals of its protocol.
//
// A protocol keeps one BackgroundPoller<Handler> member:
//   bind:   poller_.start(this, workerThread, handle, mutex_) after the base bind,
//           then connects its request signals to the handler (queued) and
//           relays the handler's result signals to its own with
//           poller_.relay(&Handler::result, this, &Protocol::result);
//   unbind: poller_.stop() after the base unbind.
// The handler shares the protocol's recursive mutex, so a transfer of the GUI
// thread and one of the handler never interleave on one device.
//
// Lifetime: the handler is deleted on unbind (in its own thread, once its
// running step has ended), and when the worker thread finishes (the device
// object stops it at a disconnect and before it is deleted), so a binding
// leaves no handler behind that would still read a closed connection when a
// request reaches it. It has no parent: the worker thread object lives in the
// worker thread while bind runs on the GUI thread, and Qt wants an object and
// its parent in one thread, with the parent's list of children changed only
// there. It follows the worker-thread contract of device/MXXDevice.h: no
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
        // Emitted in the worker thread as it ends, which then deletes the
        // handler before it stops.
        QObject::connect(workerThread, &QThread::finished, handler, &QObject::deleteLater);
        handler_ = handler;
        return handler;
    }

    // Connects a result signal of the handler to the requester's signal of
    // the same arguments, queued: it is emitted on the requester's thread,
    // and only while this handler's binding lasts. A result already on its
    // way when the binding ends is dropped, so no receiver hears from an
    // ended binding (a queued call posted before a disconnect is still
    // delivered).
    template <class Requester, class... Results>
    void relay(void (Handler::*result)(Results...), Requester* requester,
               void (Requester::*signal)(Results...))
    {
        const quint64 binding = binding_;
        QObject::connect(
            handler_.data(), result, requester,
            [this, binding, requester, signal](Results... values) {
                if (binding == binding_)
                    (requester->*signal)(values...);
            },
            Qt::QueuedConnection);
    }

    // Deletes the handler: at once while its thread is stopped (nothing runs
    // in it then), else once its running step has ended. Its connections are
    // cut first, so no request made after stop() reaches it, and its results
    // still under way are dropped.
    void stop()
    {
        ++binding_;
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
    // Counts the bindings; a relayed result carries the count of the binding
    // that made its handler. Used only on the requester's thread.
    quint64 binding_ = 0;
};

} // namespace family
