// Bluetooth layer through a scripted backend: inquiry merging and filtering,
// RFCOMM connections to a fake instrument, and the PIN answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "support/comm_events.h"
#include "support/device_e2e.h"
#include "devlink/comm.h"
#include "devlink/settings.h"
#include "devlink/transport/bluetooth.h"
#include "devlink/transport/transports.h"
#include "fake_bt_backend.h"
#include "fake_instrument/fake_instrument.h"

namespace {

// SetUp installs the scripted backend before reloading settings and starting the comm layer, and
// TearDown shuts the layer down before detaching the backend, so settings are reloaded on both
// sides of every test.
class Bluetooth : public ::testing::Test {
protected:
    void SetUp() override
    {
        bt_backend_set(fake.backend());
        settings_reload();
        ASSERT_EQ(comm_init(), 0);
    }
    void TearDown() override
    {
        comm_shutdown();
        bt_backend_set(nullptr);
        settings_reload();
    }
    FakeBt fake;
};

// Collects what the inquiry callback reports.
struct Reports {
    std::mutex lock;
    int calls = 0;
    int bad_flags = 0;
    std::vector<BtFoundDevice> last;
    // Called by the Bluetooth layer once per inquiry result and once at the end; it counts every
    // call under the lock and keeps a copy of only the latest table.
    static void callback(const BtFoundDevice* table, int count, int flag, void* user)
    {
        auto* self = static_cast<Reports*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->calls++;
        // Any flag other than 1 adds one, so a nonzero total means some report carried an
        // unexpected flag.
        self->bad_flags += flag != 1;
        self->last.assign(table, table + count);
    }
};

// kA and kB differ only in their last byte, so merging by address has to compare the whole string.
const std::string kA = "00:11:22:33:44:55";
const std::string kB = "00:11:22:33:44:66";
const std::string kC = "0A:0B:0C:0D:0E:0F";
const std::string kD = "10:20:30:40:50:60";
const std::string kE = "A0:B0:C0:D0:E0:F0";

// 60 ASCII letters then "é" (2 bytes) and "€" (3 bytes): the 64-byte field
// holds 63 bytes, which would end inside the euro sign.
const std::string kLongName = std::string(60, 'n') + "\xC3\xA9" + "\xE2\x82\xAC" + "tail";

// Seven results for five addresses. With the maker's class 0xFFE050 as filter, kA, kC and kE
// remain; without a filter kB joins them, and kD, whose class is 0, is dropped either way.
void script_inquiry(FakeBt& fake)
{
    fake.script = {
        FakeBt::result(kA, 0xFFE050, ""),              // first report, no name yet
        FakeBt::result(kB, 0x5A020C, "Phone"),         // another class
        FakeBt::result(kA, 0, "KV-18 Alpha"),          // again: class 0 keeps 0xFFE050
        FakeBt::result(kC, 0xFFE050, kLongName),
        FakeBt::result(kD, 0, "No class"),             // class 0 is never added
        FakeBt::result(kE, 0xFFE050, ""),              // stays nameless
        FakeBt::result(kA, 0xFFE050, ""),              // a nameless repeat keeps the name
    };
}

TEST_F(Bluetooth, DiscoverListsTheMakersClassMergedByAddress)
{
    script_inquiry(fake);
    Reports reports;
    ASSERT_EQ(bt_discover(Reports::callback, &reports), 0);
    BtFoundDevice list[BT_FOUND_MAX];
    int count = 0;
    ASSERT_EQ(bt_found_list(list, &count), 0);  // waits for the inquiry to end
    // Three entries: kB fails the class filter, kD has class 0, and kA's three reports merge into
    // one.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::string(list[0].address), kA);
    EXPECT_EQ(std::string(list[0].name), "KV-18 Alpha");
    // The later class-0 report for kA does not overwrite the class taken from its first report.
    EXPECT_EQ(list[0].device_class, 0xFFE050u);
    EXPECT_EQ(std::string(list[1].address), kC);
    // The 64-byte field leaves 63 bytes of text: the 60 letters and the 2-byte é fit, but the euro
    // sign would end past byte 63 and is dropped whole.
    EXPECT_EQ(std::string(list[1].name), std::string(60, 'n') + "\xC3\xA9");
    EXPECT_EQ(std::string(list[2].address), kE);
    EXPECT_EQ(std::string(list[2].name), "Unknown");
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(list[i].reserved, 0u);

    std::lock_guard<std::mutex> guard(reports.lock);
    // Seven scripted results plus the final call make eight.
    EXPECT_EQ(reports.calls, static_cast<int>(fake.script.size()) + 1);  // each result, then the end
    EXPECT_EQ(reports.bad_flags, 0);
    ASSERT_EQ(reports.last.size(), 3u);
    EXPECT_EQ(std::string(reports.last[2].name), "");  // the table itself keeps the empty name
}

TEST_F(Bluetooth, InquiryWithoutFilterTakesEveryNonzeroClass)
{
    script_inquiry(fake);
    // A null filter takes every device whose class is nonzero, so four remain, kept in the order
    // of their first report: kA, kB, kC, kE.
    ASSERT_EQ(bt_inquiry_start(nullptr, 0, nullptr), 0);
    BtFoundDevice list[BT_FOUND_MAX];
    int count = 0;
    ASSERT_EQ(bt_found_list(list, &count), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::string(list[1].address), kB);
    EXPECT_EQ(list[1].device_class, 0x5A020Cu);
}

TEST_F(Bluetooth, FoundStringsCarryTheDefaultsAndThePinSetting)
{
    script_inquiry(fake);
    ASSERT_EQ(settings_set_bt_pin("4821"), 0);
    ASSERT_EQ(bt_discover(nullptr, nullptr), 0);
    char strings[BT_FOUND_MAX][128];
    int count = 0;
    ASSERT_EQ(bt_discovered_strings(&strings[0][0], &count), 0);
    ASSERT_EQ(count, 3);
    // The fields are address, 1, the PIN from settings, 60000, the class in decimal (0xFFE050 is
    // 16769104) and the name, with "Unknown" for a nameless device.
    EXPECT_STREQ(strings[0], "BLTH/00:11:22:33:44:55/1/4821/60000/16769104/KV-18 Alpha");
    EXPECT_STREQ(strings[2], "BLTH/A0:B0:C0:D0:E0:F0/1/4821/60000/16769104/Unknown");
}

TEST_F(Bluetooth, FullTableDropsFurtherDevices)
{
    // Each address encodes i in its last two bytes, so all BT_FOUND_MAX + 10 addresses are
    // distinct.
    for (int i = 0; i < BT_FOUND_MAX + 10; ++i) {
        char address[24];
        snprintf(address, sizeof address, "00:00:00:00:%02X:%02X", i / 256, i % 256);
        fake.script.push_back(FakeBt::result(address, 0xFFE050, "x"));
    }
    ASSERT_EQ(bt_discover(nullptr, nullptr), 0);
    std::vector<BtFoundDevice> list(BT_FOUND_MAX);
    int count = 0;
    ASSERT_EQ(bt_found_list(list.data(), &count), 0);
    // The ten devices past the table's capacity are dropped without making the listing fail.
    EXPECT_EQ(count, BT_FOUND_MAX);
}

TEST_F(Bluetooth, CancelEndsARunningInquiryAndANewOneStartsAfresh)
{
    script_inquiry(fake);
    // With the inquiry held, the fake does not end it after the script, so only the cancel below
    // can end it.
    fake.hold_inquiry = true;
    Reports reports;
    ASSERT_EQ(bt_discover(Reports::callback, &reports), 0);
    // Polls for at most 500 × 10 ms until all seven results have been reported.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> guard(reports.lock);
            if (reports.calls >= static_cast<int>(fake.script.size()))
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(bt_cancel_discover(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    {
        std::lock_guard<std::mutex> guard(reports.lock);
        // The cancel produces exactly one end call: seven results plus one.
        EXPECT_EQ(reports.calls, static_cast<int>(fake.script.size()) + 1);
    }
    // A new inquiry (cancelling nothing) starts with an empty table.
    fake.hold_inquiry = false;
    fake.script = {FakeBt::result(kE, 0xFFE050, "Only")};
    ASSERT_EQ(bt_discover(nullptr, nullptr), 0);
    BtFoundDevice list[BT_FOUND_MAX];
    int count = 0;
    ASSERT_EQ(bt_found_list(list, &count), 0);
    // One entry shows that the table was emptied when the new inquiry started.
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].name, "Only");
}

TEST_F(Bluetooth, CallbackMayReadTheListAndCancelWithoutWaitingForItself)
{
    script_inquiry(fake);
    fake.hold_inquiry = true;
    struct Probe {
        std::atomic<int> calls{0};
        std::atomic<int> listed{-1};
        std::atomic<int> restart{0};
        static void callback(const BtFoundDevice*, int, int, void* user)
        {
            auto* self = static_cast<Probe*>(user);
            // Post-increment: the body runs on the third call, after the reports for kA, kB and kA
            // again.
            if (self->calls++ != 2)
                return;
            BtFoundDevice list[BT_FOUND_MAX];
            int count = 0;
            bt_found_list(list, &count);
            self->listed = count;
            // A second bt_discover from inside the callback, while the inquiry runs, must be
            // refused; the cancel that follows has to end the inquiry without waiting for this
            // very callback to return.
            self->restart = bt_discover(callback, user);
            bt_cancel_discover();
        }
    } probe;
    auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(bt_discover(Probe::callback, &probe), 0);
    BtFoundDevice list[BT_FOUND_MAX];
    int count = 0;
    ASSERT_EQ(bt_found_list(list, &count), 0);
    // Listing within 3 s shows that the cancel inside the callback ended the held inquiry.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    // At that point the table holds kA only: kB failed the filter and the repeat of kA merged.
    EXPECT_EQ(probe.listed.load(), 1);  // A, B filtered out, A again
    EXPECT_EQ(probe.restart.load(), -1);
    EXPECT_EQ(probe.calls.load(), 4);  // three results, then the end
}

TEST_F(Bluetooth, RadioCheckFollowsTheBackend)
{
    EXPECT_EQ(bt_radio_present(), 1);
    EXPECT_EQ(bt_has_radio(), 1);
    // Clearing the fake's radios changes the answer at once, so presence is asked of the backend
    // on every call.
    fake.radios = 0;
    EXPECT_EQ(bt_radio_present(), 0);
}

TEST_F(Bluetooth, RefusedConnectReportsFailure)
{
    ErrorReports errors;
    fake.peers[kB] = {FakeBt::Connect::Refuse, {}};
    CommEvents events;
    int id = 0;
    // comm_open itself succeeds; the refused connection shows up later as an event and as an error
    // report.
    ASSERT_EQ(comm_open(&id, ("BLTH/" + kB + "/1/0000/60000/16769104/Dev").c_str(),
                        CommEvents::callback, 8192, 200, &events),
              0);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECT_FAILED));
    EXPECT_EQ(events.count(COMM_EVENT_CONNECTED), 0);
    EXPECT_TRUE(errors.contains("NetBT socket connection error '" + kB + "': Connection refused"));
    std::lock_guard<std::mutex> guard(fake.lock);
    // No pairing registration is left behind after the failed connection.
    EXPECT_EQ(fake.registrations, 0);
}

TEST_F(Bluetooth, PinAnswersOnlyTheTargetsPairingRequests)
{
    // Pairing requests arrive from kA, kB, kA again and an address one digit away from kA.
    fake.peers[kA] = {FakeBt::Connect::Accept, {kA, kB, kA, "00:11:22:33:44:56"}};
    fake.accept = [](int fd) { close(fd); };
    CommEvents events;
    int id = 0;
    ASSERT_EQ(comm_open(&id, ("BLTH/" + kA + "/1/7391/60000/16769104/Dev").c_str(),
                        CommEvents::callback, 8192, 200, &events),
              0);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
    comm_close(id);
    std::lock_guard<std::mutex> guard(fake.lock);
    // One answer per request: the configured PIN for each request from kA, and an empty answer,
    // that is a refusal, for the others, including the near match.
    ASSERT_EQ(fake.answers.size(), 4u);
    EXPECT_EQ(fake.answers[0].pin, "7391");
    EXPECT_EQ(fake.answers[1].pin, "");  // another device is refused
    EXPECT_EQ(fake.answers[2].pin, "7391");
    EXPECT_EQ(fake.answers[3].pin, "");
    EXPECT_EQ(fake.registrations, 0);   // the registration ended with the open
}

TEST_F(Bluetooth, ConnectionCarriesBytesAndEndsWhenThePeerCloses)
{
    int device_end = -1;
    fake.peers[kA] = {FakeBt::Connect::AcceptLater, {}};
    // The fake's accept hands over the device's end of the socket pair, which the test keeps to
    // play the instrument.
    fake.accept = [&](int fd) { device_end = fd; };
    CommEvents events;
    int id = 0;
    ASSERT_EQ(comm_open(&id, ("BLTH/" + kA + "/1/0000/5000/16769104/Dev").c_str(),
                        CommEvents::callback, 8192, 200, &events),
              0);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
    ASSERT_GE(device_end, 0);
    ASSERT_EQ(send(device_end, "hello", 5, 0), 5);
    ASSERT_TRUE(events.wait_for_data(5));
    int sent = 0;
    ASSERT_EQ(comm_send(id, "world", 5, &sent, 1000), 0);
    char got[5];
    // recv may return fewer bytes than asked, so it loops until all five have arrived.
    for (size_t have = 0; have < 5;) {
        ssize_t n = recv(device_end, got + have, 5 - have, 0);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::string(got, 5), "world");
    // Closing the device end must make the connection report that it finished.
    close(device_end);
    EXPECT_TRUE(events.wait_for(COMM_EVENT_FINISHED));
    comm_close(id);
}

TEST_F(Bluetooth, DeviceIsIdentifiedAndCommanded)
{
    fake::FakeInstrument instrument;
    script_m52(instrument);
    fake.peers[kA] = {FakeBt::Connect::Accept, {}};
    // The fake instrument serves the device end of each accepted connection, and the shared
    // end-to-end check then identifies and commands it over the BLTH address.
    fake.accept = [&](int fd) { instrument.serve_fd(fd, true); };
    expect_identified_and_commanded("BLTH/" + kA + "/1/0000/60000/16769104/KV-18", instrument);
}

// ---- without Bluetooth ----

TEST(BluetoothAbsent, EveryEntryFailsAndBlthCannotBeOpened)
{
    FakeBt fake;
    // Without sockets the backend offers no Bluetooth at all, so layer init fails and every entry
    // point below reports -1.
    fake.sockets = false;
    bt_backend_set(fake.backend());
    ASSERT_EQ(comm_init(), 0);
    EXPECT_EQ(bt_layer_init(), -1);
    EXPECT_EQ(bt_radio_present(), 0);
    EXPECT_EQ(bt_discover(nullptr, nullptr), -1);
    EXPECT_EQ(bt_cancel_discover(), -1);
    char strings[1][128];
    // count starts nonzero so the check shows that a failing call resets it to 0.
    int count = 3;
    EXPECT_EQ(bt_found_strings(&strings[0][0], &count), -1);
    EXPECT_EQ(count, 0);
    CommEvents events;
    int id = 0;
    // With no Bluetooth layer, opening a BLTH address fails at once instead of through an event.
    EXPECT_EQ(comm_open(&id, "BLTH/00:11:22:33:44:55/1/0000/60000/16769104/Dev",
                        CommEvents::callback, 8192, 200, &events),
              -1);
    comm_shutdown();
    bt_backend_set(nullptr);
}

TEST(BluetoothAbsent, RealBackendFailsCleanlyOnAMachineWithoutBluetooth)
{
    bt_backend_set(nullptr);
    // The test only means something where the real backend cannot open Bluetooth sockets;
    // elsewhere it is skipped.
    if (bt_layer_init() == 0)
        GTEST_SKIP() << "this machine has Bluetooth sockets";
    ASSERT_EQ(comm_init(), 0);
    EXPECT_EQ(bt_radio_present(), 0);
    EXPECT_EQ(bt_discover(nullptr, nullptr), -1);
    char strings[1][128];
    int count = 5;
    EXPECT_EQ(bt_found_strings(&strings[0][0], &count), -1);
    EXPECT_EQ(count, 0);
    BtFoundDevice list[BT_FOUND_MAX];
    EXPECT_EQ(bt_found_list(list, &count), -1);
    comm_shutdown();
}

// ---- BlueZ management messages ----

std::vector<uint8_t> device_found(const std::vector<uint8_t>& eir)
{
    // The BlueZ Device Found header: 6 address bytes in reverse order (here kA), address type,
    // RSSI and 4 flag bytes, then the EIR length in 2 little-endian bytes, 14 bytes in all.
    std::vector<uint8_t> p = {0x55, 0x44, 0x33, 0x22, 0x11, 0x00,  // address, little-endian
                              0x00, 0xC4, 0x00, 0x00, 0x00, 0x00};
    p.push_back(static_cast<uint8_t>(eir.size()));
    p.push_back(static_cast<uint8_t>(eir.size() >> 8));
    p.insert(p.end(), eir.begin(), eir.end());
    return p;
}

TEST(BluezMessages, DeviceFoundGivesAddressNameAndClass)
{
    // Each EIR field is a length byte counting the type and data; the class bytes 50 E0 FF read
    // little-endian as 0xFFE050.
    auto p = device_found({4, 0x0D, 0x50, 0xE0, 0xFF,          // class of device
                           4, 0x08, 'K', 'V', '-',             // shortened name
                           6, 0x09, 'K', 'V', '-', '1', '8'}); // complete name wins
    BtInquiryResult r;
    ASSERT_EQ(bt_mgmt_parse_device_found(p.data(), static_cast<int>(p.size()), &r), 0);
    EXPECT_EQ(FakeBt::text(r.address), kA);
    EXPECT_EQ(r.device_class, 0xFFE050u);
    EXPECT_STREQ(r.name, "KV-18");
}

TEST(BluezMessages, MalformedDeviceFoundIsRefused)
{
    BtInquiryResult r;
    // The length 9 announces 8 bytes after the type, but only 3 follow.
    auto overlong = device_found({9, 0x09, 'a', 'b'});   // field runs past the data
    EXPECT_EQ(bt_mgmt_parse_device_found(overlong.data(), static_cast<int>(overlong.size()), &r), -1);
    auto p = device_found({});
    // 13 bytes stop one short of the 14-byte header.
    EXPECT_EQ(bt_mgmt_parse_device_found(p.data(), 13, &r), -1);  // header cut short
    // Byte 12 is the low byte of the EIR length; 50 announces data that is not there.
    p[12] = 50;                                                    // data length past the end
    EXPECT_EQ(bt_mgmt_parse_device_found(p.data(), static_cast<int>(p.size()), &r), -1);
    auto empty = device_found({});
    // An empty EIR is valid and yields an empty name and class 0.
    ASSERT_EQ(bt_mgmt_parse_device_found(empty.data(), static_cast<int>(empty.size()), &r), 0);
    EXPECT_STREQ(r.name, "");
    EXPECT_EQ(r.device_class, 0u);
}

TEST(Utf8Cut, NeverSplitsACharacter)
{
    struct Case {
        std::string text;
        int size;
        std::string expected;
    } cases[] = {
        {"abc", 4, "abc"},
        {"abcd", 4, "abc"},
        {"ab\xC3\xA9", 4, "ab"},           // é would need bytes 2 and 3
        {"a\xC3\xA9x", 4, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        char field[16];
        // Filling the field with 'Z' makes a missing terminator show up in the comparison.
        memset(field, 'Z', sizeof field);
        // size counts the terminator, so 4 leaves 3 bytes for text ("abcd" gives "abc") and 5
        // leaves room for one 3-byte euro sign but not two.
        bt_copy_utf8(field, c.size, c.text.c_str());
        EXPECT_EQ(std::string(field), c.expected) << c.text;
    }
}

} // namespace
