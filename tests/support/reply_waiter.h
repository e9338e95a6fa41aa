// A reply wait running on another thread, for tests that end a connection
// while a transaction waits on it (shared by the connection manager and
// transport tests).
#pragma once

#include <future>
#include <memory>
#include <vector>

#include "devlink/comm.h"

// Arms an expectation on connection `id` (request 1001, answers 3002 and 3001,
// each into buffer_size bytes) on a new thread and waits there for the reply
// for up to two minutes; returns once the expectation is armed. The future's
// value is comm_wait_reply's result.
inline std::future<int> start_armed_reply_wait(int id, int buffer_size)
{
    auto armed = std::make_shared<std::promise<void>>();
    std::future<void> is_armed = armed->get_future();
    auto waiter = std::async(std::launch::async, [id, buffer_size, armed] {
        std::vector<char> buf(static_cast<size_t>(buffer_size));
        comm_expect(id, 1001, buf.data(), buffer_size, 3002, buf.data(), buffer_size, 3001,
                    buf.data(), buffer_size);
        armed->set_value();
        int rc = comm_wait_reply(id, nullptr, nullptr, nullptr, 120000);
        comm_unexpect(id);
        return rc;
    });
    is_armed.wait();
    return waiter;
}
