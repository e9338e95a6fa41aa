// Records the connection manager's events of one connection so a test can
// wait for them (shared by the transport tests).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/comm.h"
#include "devlink/log.h"

// Pass callback as the connection's event function with the object's address as context. Events
// may arrive on another thread, so every member is read and written under lock.
struct CommEvents {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> codes;
    std::string data;

    // Keeps each event's code in arrival order and appends the bytes of data events to data, then
    // wakes every waiter.
    static int callback(int, int event, const char* bytes, int length, void* context)
    {
        auto* self = static_cast<CommEvents*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->codes.push_back(COMM_EVENT_CODE(event));
        if (COMM_EVENT_CODE(event) == COMM_EVENT_DATA)
            self->data.append(bytes, static_cast<size_t>(length));
        self->changed.notify_all();
        return 0;
    }

    // Waits until the event code was seen; false after the time-out.
    bool wait_for(int code, int timeout_ms = 10000)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is rechecked after each notify and on spurious wake-ups. Since codes only
        // grows, a code seen once keeps this true.
        return changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] {
            for (int c : codes)
                if (c == code)
                    return true;
            return false;
        });
    }

    // Waits until the event code was seen at least n times.
    bool wait_for_count(int code, int n, int timeout_ms = 10000)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] {
            int seen = 0;
            for (int c : codes)
                seen += c == code;
            return seen >= n;
        });
    }

    // Waits until the data of all data events together reach the given byte count, not until one
    // event carries that much.
    bool wait_for_data(size_t bytes, int timeout_ms = 10000)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                [&] { return data.size() >= bytes; });
    }

    int count(int code)
    {
        std::lock_guard<std::mutex> guard(lock);
        int n = 0;
        for (int c : codes)
            n += c == code;
        return n;
    }
};

// Collects error reports (log_error) while alive.
struct ErrorReports {
    // Function-local statics give every ErrorReports one shared mutex and text, because hook
    // receives no context pointer.
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::string& text()
    {
        static std::string t;
        return t;
    }
    static int hook(const char* channel, int, const char* message)
    {
        std::lock_guard<std::mutex> guard(lock());
        // A null channel becomes empty. Reports are appended as channel:message with nothing
        // between them.
        text() += std::string(channel ? channel : "") + ":" + message;
        return 1;
    }
    // Clears the reports of any earlier instance before the hook is installed.
    ErrorReports()
    {
        text().clear();
        log_set_error_file(0, 1, 0, nullptr);
        log_set_hook(hook);
    }
    ~ErrorReports()
    {
        log_set_hook(nullptr);
        log_set_error_file(0, 0, 0, nullptr);
    }
    bool contains(const std::string& needle)
    {
        std::lock_guard<std::mutex> guard(lock());
        return text().find(needle) != std::string::npos;
    }
};
