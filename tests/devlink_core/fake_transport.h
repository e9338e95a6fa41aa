// In-memory transport double for the connection manager.
//
// The test holds a shared FakeLine per connection (looked up by id); the
// transport object made by `create` holds the same line, so the test can
// feed bytes, close the peer side or inspect what was written even after
// the comm thread destroyed its object. Fault switches: open fails, open
// blocks until released (ignoring close: a comm thread that outlives its
// join), writes accept at most `write_chunk` bytes per call.
#pragma once

#include "devlink/comm.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct FakeConfig {
    int open_result = 0;          // what `open` returns
    bool open_blocks = false;     // `open` waits for release_open(), ignoring close
    int write_chunk = 0;          // > 0: each write takes at most this many bytes
};

struct FakeLine {
    std::mutex m;
    std::condition_variable cv;
    std::string inbox;            // bytes the device sends
    std::string outbox;           // bytes the library wrote
    bool peer_closed = false;
    bool stopped = false;
    bool open_released = false;
    bool empty_readable = false;  // next wait reports readable with nothing to read
    FakeConfig config;
    std::atomic<int> creates{0}, destroys{0}, closes{0};

    void feed(const std::string& bytes)
    {
        std::lock_guard<std::mutex> g(m);
        inbox += bytes;
        cv.notify_all();
    }
    void close_peer()
    {
        std::lock_guard<std::mutex> g(m);
        peer_closed = true;
        cv.notify_all();
    }
    void release_open()
    {
        std::lock_guard<std::mutex> g(m);
        open_released = true;
        cv.notify_all();
    }
    void poke_empty()
    {
        std::lock_guard<std::mutex> g(m);
        empty_readable = true;
        cv.notify_all();
    }
    std::string written()
    {
        std::lock_guard<std::mutex> g(m);
        return outbox;
    }
};

namespace fake {

struct Object {
    std::shared_ptr<FakeLine> line;
    int wanted = COMM_MODE_READ;
    int conditions = 0;
};

inline std::mutex& registry_mutex()
{
    static std::mutex m;
    return m;
}
inline std::map<int, std::shared_ptr<FakeLine>>& registry()
{
    static std::map<int, std::shared_ptr<FakeLine>> r;
    return r;
}

inline int create(void** object)
{
    *object = new Object{std::make_shared<FakeLine>()};
    static_cast<Object*>(*object)->line->creates++;
    return 0;
}
inline int destroy(void** object)
{
    Object* o = static_cast<Object*>(*object);
    if (o) {
        o->line->destroys++;
        delete o;
    }
    *object = nullptr;
    return 0;
}
inline int open(void* object)
{
    FakeLine& l = *static_cast<Object*>(object)->line;
    std::unique_lock<std::mutex> lk(l.m);
    if (l.config.open_blocks)
        l.cv.wait(lk, [&] { return l.open_released; });
    return l.config.open_result;
}
inline int close(void* object)
{
    FakeLine& l = *static_cast<Object*>(object)->line;
    l.closes++;
    std::lock_guard<std::mutex> g(l.m);
    l.stopped = true;
    l.cv.notify_all();
    return 0;
}
inline int read(void* object, char* buffer, int* size)
{
    FakeLine& l = *static_cast<Object*>(object)->line;
    std::lock_guard<std::mutex> g(l.m);
    if (l.stopped)
        return -1;
    if (l.inbox.empty()) {
        *size = 0;
        return l.peer_closed ? -1 : 0;
    }
    int n = std::min<int>(*size, static_cast<int>(l.inbox.size()));
    l.inbox.copy(buffer, static_cast<size_t>(n));
    l.inbox.erase(0, static_cast<size_t>(n));
    *size = n;
    return 0;
}
inline int write(void* object, const char* data, int length, int* written, int)
{
    FakeLine& l = *static_cast<Object*>(object)->line;
    int n = length;
    {
        std::lock_guard<std::mutex> g(l.m);
        if (l.stopped || l.peer_closed)
            return -1;
        if (l.config.write_chunk > 0 && n > l.config.write_chunk)
            n = l.config.write_chunk;
        l.outbox.append(data, static_cast<size_t>(n));
    }
    // Give another sender every chance to interleave if nothing serialised them.
    std::this_thread::yield();
    *written = n;
    return 0;
}
inline int poll(void* object, int mask, int* aux)
{
    *aux = 0;
    return static_cast<Object*>(object)->conditions & mask;
}
inline int set_mode(void* object, int mode)
{
    static_cast<Object*>(object)->wanted = mode;
    return 0;
}
inline int wait_many(void** objects, int count, int timeout_ms)
{
    if (count != 1)
        return -1;
    Object* o = static_cast<Object*>(objects[0]);
    FakeLine& l = *o->line;
    std::unique_lock<std::mutex> lk(l.m);
    auto ready = [&] { return l.stopped || l.peer_closed || !l.inbox.empty() || l.empty_readable; };
    bool woke = timeout_ms > 0 ? l.cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), ready)
                               : (l.cv.wait(lk, ready), true);
    if (l.stopped)
        o->conditions = COMM_COND_ERROR;
    else if (!l.inbox.empty() || l.peer_closed || l.empty_readable)
        o->conditions = COMM_COND_READABLE; // a closed peer reads as -1
    else
        o->conditions = woke ? COMM_COND_ERROR : COMM_COND_TIMEOUT;
    l.empty_readable = false;
    return 0;
}

inline const TransportOps ops = {create, destroy, open, close, read, write, poll, set_mode, wait_many};

// Configure step: copies the fault switches and publishes the line by id.
inline int configure(void* object, int id, const void* config)
{
    Object* o = static_cast<Object*>(object);
    if (config)
        o->line->config = *static_cast<const FakeConfig*>(config);
    std::lock_guard<std::mutex> g(registry_mutex());
    registry()[id] = o->line;
    return 0;
}

inline std::shared_ptr<FakeLine> line(int id)
{
    std::lock_guard<std::mutex> g(registry_mutex());
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second;
}

inline void forget_all()
{
    std::lock_guard<std::mutex> g(registry_mutex());
    registry().clear();
}

} // namespace fake
