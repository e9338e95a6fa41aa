// Event callback for tests: records every event of a connection, frees its
// context on the last event (so ASan sees a double free or a use after it),
// and optionally hands received data to comm_deliver like a frame reader.
#pragma once

#include "devlink/comm.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct EventRecorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> events;      // event codes in order
    std::string data;             // bytes of every data event
    int finals = 0;               // events 2 and 3
    int contexts_freed = 0;
    bool deliver = false;         // data "<command>|..." goes to comm_deliver
    int end_after_data = 0;       // nonzero: the callback ends the connection on data
    std::string send_on_data;     // nonempty: sent on the connection, from its comm thread,
                                  // for every data event (as a frame handler may)

    int count(int code)
    {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (int e : events)
            n += e == code;
        return n;
    }
    // Waits (generously) until pred holds under the lock.
    bool wait(const std::function<bool()>& pred, int seconds = 20)
    {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::seconds(seconds), pred);
    }
    bool wait_final(int seconds = 20)
    {
        return wait([this] { return finals > 0; }, seconds);
    }
};

// The context each connection owns; freed by the callback on event 2 or 3.
struct RecorderContext {
    EventRecorder* recorder;
};

inline RecorderContext* new_context(EventRecorder& r)
{
    return new RecorderContext{&r};
}

inline int record_event(int id, int event, const char* data, int length, void* context)
{
    RecorderContext* c = static_cast<RecorderContext*>(context);
    EventRecorder& r = *c->recorder;
    const int code = COMM_EVENT_CODE(event);
    int result = 0;
    if (code == COMM_EVENT_DATA && !r.send_on_data.empty())
        comm_send(id, r.send_on_data.data(), static_cast<int>(r.send_on_data.size()), nullptr, 1000);
    if (code == COMM_EVENT_DATA && r.deliver) {
        int command = std::atoi(std::string(data, static_cast<size_t>(length)).c_str());
        comm_deliver(id, command, data, length);
    }
    std::lock_guard<std::mutex> g(r.m);
    r.events.push_back(code);
    if (code == COMM_EVENT_DATA) {
        r.data.append(data, static_cast<size_t>(length));
        result = r.end_after_data;
    }
    if (code == COMM_EVENT_CONNECT_FAILED || code == COMM_EVENT_FINISHED) {
        r.finals++;
        r.contexts_freed++;
        delete c;
    }
    r.cv.notify_all();
    return result;
}
