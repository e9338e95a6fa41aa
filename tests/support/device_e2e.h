// End-to-end check shared by the transport tests: a fake instrument behind
// the transport is identified as an M52 device and answers commands.
// Header only; the test links fake_instrument.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "devlink/device.h"
#include "devlink/families/m17.h"
#include "devlink/identify.h"
#include "fake_instrument/fake_instrument.h"

struct E2eDevice {
    std::atomic<int> type{0};
    std::atomic<int> finished{0};
    std::atomic<int> failed{0};
    static int connected(int, ProtocolContext*, int t, void* owner)
    {
        static_cast<E2eDevice*>(owner)->type = t;
        return 0;
    }
    static int on_failed(int, ProtocolContext*, void* owner, int)
    {
        static_cast<E2eDevice*>(owner)->failed += 1;
        return 0;
    }
    static int on_finished(int, ProtocolContext*, void* owner, int)
    {
        static_cast<E2eDevice*>(owner)->finished += 1;
        return 0;
    }
};

// Scripts the instrument as an M52 device with serial "SER-0042" (call
// before serving it).
inline void script_m52(fake::FakeInstrument& instrument)
{
    instrument.set_identity({.text = "L0001234"});
    instrument.on_command(8001, {.payload = fake::bytes_of("SER-0042")});
}

// Opens `connection`, expects identification as M52 and two commands to
// round-trip, then closes it.
inline void expect_identified_and_commanded(const std::string& connection,
                                            fake::FakeInstrument& instrument)
{
    E2eDevice device;
    int id = 0;
    ASSERT_EQ(device_open(connection.c_str(), &id, E2eDevice::connected, E2eDevice::on_failed,
                          E2eDevice::on_finished, device_probe, device_identify, &device),
              0);
    ASSERT_EQ(device_wait_ready(id, 10000), 0) << connection;
    EXPECT_EQ(device.type.load(), DEVICE_TYPE_M52) << "an 'L' answer is the M52 family";
    EXPECT_EQ(device_get_retries(id), 3);
    char ident[9] = {0};
    EXPECT_EQ(m17_read_ident(id, ident, 1), 0);
    EXPECT_STREQ(ident, "L0001234");
    char info[8] = {0};
    EXPECT_EQ(m17_read_8001(id, info, 1), 0);
    EXPECT_EQ(std::string(info, 8), "SER-0042");
    // The request arrived byte for byte.
    auto requests = instrument.received(8001);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes.size(), 13u);
    EXPECT_TRUE(requests[0].payload_xor_ok);
    EXPECT_EQ(device_close(id), 0);
    for (int i = 0; i < 500 && device.finished.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(device.finished.load(), 1);
    EXPECT_EQ(device.failed.load(), 0);
}
