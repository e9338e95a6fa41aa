// USB device list, USB transport and arrival watch through a sysfs tree in a
// temporary directory and a scripted backend bridged to the fake instrument.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/comm_events.h"
#include "support/device_e2e.h"
#include "devlink/comm.h"
#include "devlink/settings.h"
#include "devlink/transport/usb.h"
#include "fake_ftd2xx.h"
#include "fake_instrument/fake_instrument.h"
#include "fake_usb.h"

namespace {

// Fixture for the USB tests: each test gets its own FakeSysfs tree and FakeUsb backend. SetUp
// points the USB layer at both and at the fake FTDI library, then calls comm_init. TearDown resets
// root and backend to nullptr, so the UsbRealBackend tests that follow see the defaults.
class Usb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty root means FakeSysfs has no tree for the enumeration to read, so the test stops
        // before anything is pointed at it.
        ASSERT_FALSE(sysfs.root().empty());
        ASSERT_EQ(usb_sysfs_set_root(sysfs.root().c_str()), 0);
        usb_backend_set(fake.backend());
        ASSERT_EQ(settings_set_ftdi_library(FAKE_FTD2XX_PATH), 0);
        // Clears the fake adapter list, so the only adapters listed are those the test adds with
        // fake_ftd2xx_add.
        fake_ftd2xx_reset();
        ASSERT_EQ(comm_init(), 0);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the watch stops, then comm shuts down, then the fakes are
        // detached. settings_reload drops the FTDI library path that SetUp set.
        usb_watch_stop();
        comm_shutdown();
        usb_backend_set(nullptr);
        usb_sysfs_set_root(nullptr);
        fake_ftd2xx_reset();
        settings_reload();
    }

    // Lists into 128-byte slots, with two slots more than the maximum, all prefilled with 0x55.
    // Any byte past count*128 that is no longer 0x55 was written beyond the listed strings. For
    // example, maximum 3 gives a 640-byte buffer; with count 3, bytes 384..639 are checked. count
    // starts at -1, so a call that never sets it lists nothing.
    std::vector<std::string> device_list(int maximum)
    {
        std::vector<char> strings(128 * (maximum + 2), '\x55');
        int count = -1;
        EXPECT_EQ(usb_device_list(strings.data(), maximum, &count), 0);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(&strings[128 * i]);
        for (size_t i = 128 * static_cast<size_t>(count); i < strings.size(); ++i)
            EXPECT_EQ(strings[i], '\x55') << "written past the strings listed";
        return out;
    }

    FakeSysfs sysfs;
    FakeUsb fake;
};

// One vendor-specific data interface at 2 makes a device composite.
const std::vector<FakeSysfs::Interface> kPlain = {{0, 0xFF}};
// kPlain has one vendor-class (0xFF) interface at 0. kComposite puts communications (0x02) and CDC
// data (0x0A) interfaces at 0 and 1 ahead of it.
const std::vector<FakeSysfs::Interface> kComposite = {{0, 0x02}, {1, 0x0A}, {2, 0xFF}};

// Rows 0x0C45 through 0x0C4D of vendor 0x1781 are listed first, as
// "USBU/<name>/<vendor>/<product>" in lower-case hex. The name is the serial, or the sysfs name
// when the serial is missing or contains '/'. FTDI adapters follow, as "USBF" with their own
// serial and 1781/0c44 whatever their real ids.
TEST_F(Usb, ListTakesTheMakersProductRangeThenFtdiAdapters)
{
    struct Row {
        const char* sysname;
        unsigned vendor, product;
        const char* serial;
        bool listed;
    } rows[] = {
        {"1-1", 0x1781, 0x0C44, "FTDIPID0", false},  // the FTDI product id is not a USB device
        {"1-2", 0x1781, 0x0C45, "KV18-0001", true},
        {"1-3", 0x1781, 0x0C47, "KV18-0002", true},
        {"1-4", 0x1781, 0x0C4D, "KV18-0003", true},
        {"1-5", 0x1781, 0x0C4E, "KV18-0004", false},
        {"1-6", 0x1782, 0x0C47, "KV18-0005", false},
        {"1-7", 0x1781, 0x0C46, nullptr, true},       // no serial: the kernel's name
        {"1-8", 0x1781, 0x0C46, "bad/name", true},    // unusable serial: the kernel's name
    };
    // Each row gets its own device number, from 2 up to 9.
    int devnum = 2;
    for (const Row& r : rows)
        sysfs.add(r.sysname, 1, devnum++, r.vendor, r.product, r.serial, kPlain);
    fake_ftd2xx_add("FT123456", "USB <-> Serial", 0x0403, 0x6001);
    fake_ftd2xx_add("FT654321", "Sondrex KV-18", 0x0403, 0x6015);

    std::vector<std::string> expected = {"USBU/KV18-0001/1781/0c45", "USBU/KV18-0002/1781/0c47",
                                         "USBU/KV18-0003/1781/0c4d", "USBU/1-7/1781/0c46",
                                         "USBU/1-8/1781/0c46",
                                         // adapters of any vendor, with the listing's ids
                                         "USBF/FT123456/1781/0c44", "USBF/FT654321/1781/0c44"};
    EXPECT_EQ(device_list(255), expected);
    // The maximum counts both kinds together.
    EXPECT_EQ(device_list(6), std::vector<std::string>(expected.begin(), expected.begin() + 6));
    EXPECT_EQ(device_list(3), std::vector<std::string>(expected.begin(), expected.begin() + 3));
    EXPECT_TRUE(device_list(0).empty());
}

// An empty pattern and a 0..0 range do not filter. Ranges are inclusive at both ends. A pattern
// matches a name prefix, and '?' stands for any one character. A pattern longer than a name never
// matches it.
TEST_F(Usb, ListPatternsAndRanges)
{
    sysfs.add("1-2", 1, 2, 0x1781, 0x0C45, "KV18-0001", kPlain);
    sysfs.add("1-3", 1, 3, 0x1781, 0x0C47, "KV18-0102", kPlain);
    sysfs.add("1-4", 1, 4, 0x0403, 0x6001, "OTHER", kPlain);
    struct Case {
        const char* name_pattern;
        int vlo, vhi, plo, phi;
        std::vector<std::string> names;
    } cases[] = {
        {"", 0, 0, 0, 0, {"KV18-0001", "KV18-0102", "OTHER"}},        // 0..0: not tested
        {"", 0x1781, 0x1781, 0, 0, {"KV18-0001", "KV18-0102"}},
        {"", 0, 0, 0x0C46, 0x0C47, {"KV18-0102"}},
        {"KV18-01??", 0, 0, 0, 0, {"KV18-0102"}},
        {"KV18-00011", 0, 0, 0, 0, {}},                               // longer than every name
        {"KV", 0, 0, 0, 0, {"KV18-0001", "KV18-0102"}},
    };
    for (const Case& c : cases) {
        char strings[8][128];
        int count = 0;
        ASSERT_EQ(usb_list_winusb(&strings[0][0], 8, &count, "", c.name_pattern, c.vlo, c.vhi, c.plo,
                                  c.phi),
                  0);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            std::string s = strings[i];
            // Takes the name between the 5-character "USBU/" prefix and the next '/':
            // "USBU/KV18-0102/1781/0c47" gives "KV18-0102".
            names.push_back(s.substr(5, s.find('/', 5) - 5));
        }
        EXPECT_EQ(names, c.names) << c.name_pattern << " " << c.vlo << " " << c.plo;
    }
}

// A device whose interface 2 has class 0xFF gets the path of that interface (":1.2") and is opened
// there. In the other rows the device path is kept and the lowest listed interface is opened: 0,
// 0, and 1 for NOTZERO, which has no interface 0.
TEST_F(Usb, CompositeDeviceIsOpenedThroughTheMakersInterface)
{
    struct Row {
        const char* sysname;
        int devnum;
        const char* serial;
        std::vector<FakeSysfs::Interface> interfaces;
        const char* path_end;
        int opened_interface;
    } rows[] = {
        {"1-2", 2, "COMPOSITE", kComposite, "/1-2:1.2", 2},
        // interface 2 of another class: not the maker's data interface
        {"1-3", 3, "OTHERCLASS", {{0, 0xFF}, {2, 0x08}}, "/1-3", 0},
        {"1-4", 4, "PLAIN", kPlain, "/1-4", 0},
        {"2-1.4", 5, "NOTZERO", {{1, 0xFF}}, "/2-1.4", 1},
    };
    for (const Row& r : rows)
        sysfs.add(r.sysname, 1, r.devnum, 0x1781, 0x0C45, r.serial, r.interfaces);
    std::vector<UsbDeviceEntry> table(USB_TABLE_MAX);
    int count = 0;
    ASSERT_EQ(usb_device_table(table.data(), &count), 0);
    ASSERT_EQ(count, 4);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.serial);
        const UsbDeviceEntry* e = nullptr;
        // Looks each row up by name, because the table's order is not part of what is checked.
        for (int i = 0; i < count; ++i)
            if (std::string(table[i].name) == r.serial)
                e = &table[i];
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(e->device_path), sysfs.root() + r.path_end);
        EXPECT_EQ(e->vendor_id, 0x1781u);
        EXPECT_EQ(e->revision, 0x0100u);
        EXPECT_STREQ(e->description, "");

        CommEvents events;
        int id = 0;
        ASSERT_EQ(comm_open(&id, (std::string("USBU/") + r.serial + "/1781/0c45").c_str(),
                            CommEvents::callback, 8192, 200, &events),
                  0);
        ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
        comm_close(id);
        auto opens = fake.opens();
        ASSERT_FALSE(opens.empty());
        // The bus is 1 in every expected entry because add was given busnum 1 for each row.
        EXPECT_EQ(opens.back(), "1:" + std::to_string(r.devnum) + ":" + std::to_string(r.opened_interface));
    }
}

// The receive size is 1000 bytes, and the data is 777 bytes past a whole number of chunks. This
// makes reads split transfers and end on a partial chunk.
TEST_F(Usb, ReadsArriveInOrderAcrossChunks)
{
    sysfs.add("1-2", 1, 7, 0x1781, 0x0C45, "KV18-0001", kComposite);
    int device_end = -1;
    fake.accept = [&](int fd, int, int, int) { device_end = fd; };
    CommEvents events;
    int id = 0;
    // A receive buffer smaller than a transfer: one completed transfer is
    // handed out over several reads.
    ASSERT_EQ(comm_open(&id, "USBU/KV18-0001/1781/0c45", CommEvents::callback, 1000, 200, &events), 0);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
    ASSERT_GE(device_end, 0);
    std::string data(3 * USB_READ_CHUNK + 777, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 131) ^ (i >> 8));
    // Sends from another thread in 5000-byte pieces. The socket can fill up until the connection
    // reads, and that must not stall the test thread.
    std::thread writer([&] {
        for (size_t off = 0; off < data.size();) {
            ssize_t n = send(device_end, data.data() + off, std::min<size_t>(5000, data.size() - off), 0);
            // Stops on an error or a closed peer instead of looping forever on a failed send.
            if (n <= 0)
                break;
            off += static_cast<size_t>(n);
        }
    });
    // Waits for all the data before joining, since the writer may only finish once the connection
    // has drained the socket.
    ASSERT_TRUE(events.wait_for_data(data.size()));
    writer.join();
    {
        std::lock_guard<std::mutex> guard(events.lock);
        EXPECT_EQ(events.data.size(), data.size());
        EXPECT_TRUE(events.data == data);
    }
    // And the other way.
    int sent = 0;
    ASSERT_EQ(comm_send(id, "command", 7, &sent, 1000), 0);
    char got[7];
    // recv may return fewer bytes than asked for, so it reads until all seven have arrived.
    for (size_t have = 0; have < 7;) {
        ssize_t n = recv(device_end, got + have, 7 - have, 0);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::string(got, 7), "command");
    // Unplugging ends the connection.
    close(device_end);
    EXPECT_TRUE(events.wait_for(COMM_EVENT_FINISHED));
    comm_close(id);
}

// With the device end silent, at least three timeout events must arrive. Closing while a read is
// pending must then return within three seconds.
TEST_F(Usb, IdleConnectionReportsTimeouts)
{
    sysfs.add("1-2", 1, 2, 0x1781, 0x0C45, "KV18-0001", kPlain);
    int device_end = -1;
    fake.accept = [&](int fd, int, int, int) { device_end = fd; };
    CommEvents events;
    int id = 0;
    ASSERT_EQ(comm_open(&id, "USBU/KV18-0001/1781/0c45", CommEvents::callback, 8192, 200, &events), 0);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
    EXPECT_TRUE(events.wait_for_count(COMM_EVENT_TIMEOUT, 3));
    auto before = std::chrono::steady_clock::now();
    comm_close(id);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    // The device end is closed only after comm_close, so the connection ends by the close call
    // rather than by an unplug.
    close(device_end);
}

// comm_open returns 0 even for a device that cannot be opened. The failure arrives later as
// CONNECT_FAILED plus an error report, collected by ErrorReports for each case.
TEST_F(Usb, OpenFailures)
{
    sysfs.add("1-2", 1, 2, 0x1781, 0x0C45, "KV18-0001", kPlain);
    struct Case {
        const char* text;
        std::vector<UsbEndpoint> endpoints;
        const char* report;
    } cases[] = {
        {"USBU/NOTHERE/1781/0c45", fake.endpoints, "USBUNIV device opening error (NOTHERE)!"},
        {"USBU/KV18-0001/1781/0c46", fake.endpoints, "USBUNIV device opening error (KV18-0001)!"},
        {"USBU/KV18-0001/1781/0c45", {{0x81, USB_EP_BULK}}, "USBUNIV could not set device!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ErrorReports errors;
        // Set before comm_open, so this open sees the endpoint list of the case.
        fake.endpoints = c.endpoints;
        CommEvents events;
        int id = 0;
        ASSERT_EQ(comm_open(&id, c.text, CommEvents::callback, 8192, 200, &events), 0);
        ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECT_FAILED));
        EXPECT_EQ(events.count(COMM_EVENT_CONNECTED), 0);
        EXPECT_TRUE(errors.contains(c.report));
    }
}

TEST_F(Usb, DeviceIsIdentifiedAndCommanded)
{
    sysfs.add("1-2", 1, 9, 0x1781, 0x0C47, "KV18-0001", kComposite);
    fake::FakeInstrument instrument;
    script_m52(instrument);
    // Hands each opened device end to the fake instrument, which serves the M52 script on it.
    fake.accept = [&](int fd, int, int, int) { instrument.serve_fd(fd, true); };
    expect_identified_and_commanded("USBU/KV18-0001/1781/0c47", instrument);
}

// ---- arrival watch ----

struct Arrivals {
    // calls is atomic because wait reads it on the test thread while the watch invokes the
    // callback.
    std::atomic<int> calls{0};
    static void callback(void* user) { static_cast<Arrivals*>(user)->calls++; }
    bool wait(int n)
    {
        // Polls for up to 1000 × 5 ms = 5 s. It is true only for exactly n calls, so an extra call
        // also fails the wait.
        for (int i = 0; i < 1000 && calls.load() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return calls.load() == n;
    }
};

// Notices in the inject format: the uevent fields separated by '|' instead of NUL.
const char* kDeviceAdd = "add@/devices/pci0000:00/usb1/1-2|ACTION=add|DEVPATH=/devices/pci0000:00/usb1/1-2|"
                         "SUBSYSTEM=usb|DEVTYPE=usb_device|PRODUCT=1781/c45/100";
const char* kInterfaceAdd = "add@/devices/pci0000:00/usb1/1-2/1-2:1.0|ACTION=add|SUBSYSTEM=usb|"
                            "DEVTYPE=usb_interface";
const char* kBind = "bind@/devices/pci0000:00/usb1/1-2|ACTION=bind|SUBSYSTEM=usb|DEVTYPE=usb_device";
const char* kHubAdd = "add@/devices/pci0000:00/usb1/1-3|ACTION=add|SUBSYSTEM=usb|DEVTYPE=usb_device|"
                      "DRIVER=hub";
const char* kRemove = "remove@/devices/pci0000:00/usb1/1-2|ACTION=remove|SUBSYSTEM=usb|DEVTYPE=usb_device";
const char* kTty = "add@/devices/virtual/tty/ttyUSB0|ACTION=add|SUBSYSTEM=tty";

// Of the six notices, only the device add, the hub add and the device remove count. The 50 ms
// pause leaves time for any wrong fourth call to show up. Stopping must not hang.
TEST_F(Usb, WatchCallsOncePerArrivalOrRemovalNotice)
{
    Arrivals arrivals;
    ASSERT_EQ(usb_watch_start(Arrivals::callback, &arrivals), 0);
    ASSERT_TRUE(fake.wait_watch(5000));
    for (const char* notice : {kDeviceAdd, kInterfaceAdd, kBind, kHubAdd, kTty, kRemove})
        ASSERT_TRUE(fake.inject(notice));
    EXPECT_TRUE(arrivals.wait(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(arrivals.calls.load(), 3);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(usb_watch_stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    // After the stop, either no watch takes the notice or the notice produces no fourth call.
    EXPECT_FALSE(fake.inject(kDeviceAdd) && arrivals.wait(4));
}

TEST_F(Usb, RestartedWatchDeliversToTheNewestCallbackOnly)
{
    Arrivals first, second;
    ASSERT_EQ(usb_watch_start(Arrivals::callback, &first), 0);
    ASSERT_TRUE(fake.wait_watch(5000));
    ASSERT_TRUE(fake.inject(kDeviceAdd));
    ASSERT_TRUE(first.wait(1));
    // The first watch is forgotten, so wait_watch waits for the one started next.
    fake.reset_watch();
    ASSERT_EQ(usb_watch_start(Arrivals::callback, &second), 0);
    ASSERT_TRUE(fake.wait_watch(5000));
    ASSERT_TRUE(fake.inject(kRemove));
    EXPECT_TRUE(second.wait(1));
    EXPECT_EQ(first.calls.load(), 1);
}

// Without a notice source the watch still starts and stops with 0, and never calls back.
TEST_F(Usb, WatchWithoutNoticesStillStarts)
{
    fake.watch_available = false;
    Arrivals arrivals;
    EXPECT_EQ(usb_watch_start(Arrivals::callback, &arrivals), 0);
    EXPECT_EQ(usb_watch_stop(), 0);
    EXPECT_EQ(arrivals.calls.load(), 0);
}

// No fixture, so comm_init was not called. Entries return -1, and the list count is reset from 5
// to 0.
TEST(UsbUninitialised, EntriesNeedTheLibrary)
{
    char strings[2][128];
    int count = 5;
    EXPECT_EQ(usb_list_winusb(&strings[0][0], 2, &count, "", "", 0, 0, 0, 0), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(usb_watch_start(nullptr, nullptr), -1);
    EXPECT_EQ(usb_watch_stop(), -1);
}

// Runs against the default sysfs root and backend. Where the root exists, the table call succeeds.
// Where it doesn't, listing and opening fail with the reports checked.
TEST(UsbRealBackend, FailsCleanlyWithoutAUsbBus)
{
    usb_backend_set(nullptr);
    usb_sysfs_set_root(nullptr);
    ASSERT_EQ(comm_init(), 0);
    std::vector<UsbDeviceEntry> table(USB_TABLE_MAX);
    int count = 0;
    char root[4096];
    ASSERT_EQ(usb_sysfs_root(root, sizeof root), 0);
    if (access(root, F_OK) == 0) {
        EXPECT_EQ(usb_device_table(table.data(), &count), 0);  // a machine with a bus
    } else {
        ErrorReports errors;
        EXPECT_EQ(usb_device_table(table.data(), &count), -1);
        EXPECT_TRUE(errors.contains("USBUNIV could not get class info!"));
        char strings[4][128];
        EXPECT_EQ(usb_device_list(&strings[0][0], 4, &count), -1);
        CommEvents events;
        int id = 0;
        ASSERT_EQ(comm_open(&id, "USBU/KV18-0001/1781/0c45", CommEvents::callback, 8192, 200, &events), 0);
        EXPECT_TRUE(events.wait_for(COMM_EVENT_CONNECT_FAILED));
    }
    // The uevent watch starts (or stays silent) and stops either way.
    EXPECT_EQ(usb_watch_start(nullptr, nullptr), 0);
    EXPECT_EQ(usb_watch_stop(), 0);
    comm_shutdown();
}

// Bus and device 999 keep the lookup away from any real device.
TEST(UsbRealBackend, OpenOfADeviceLibusbCannotFindFailsCleanly)
{
    // The device exists only in a sysfs tree of our own, on a bus number no
    // machine has, so libusb never touches a real device.
    FakeSysfs sysfs;
    sysfs.add("9-1", 999, 999, 0x1781, 0x0C45, "KV18-0001", kComposite);
    usb_backend_set(nullptr);
    ASSERT_EQ(usb_sysfs_set_root(sysfs.root().c_str()), 0);
    ASSERT_EQ(comm_init(), 0);
    {
        ErrorReports errors;
        CommEvents events;
        int id = 0;
        ASSERT_EQ(comm_open(&id, "USBU/KV18-0001/1781/0c45", CommEvents::callback, 8192, 200, &events), 0);
        EXPECT_TRUE(events.wait_for(COMM_EVENT_CONNECT_FAILED));
        EXPECT_TRUE(errors.contains("USBUNIV device opening error (KV18-0001)!"));
    }
    comm_shutdown();
    usb_sysfs_set_root(nullptr);
}

// usb_uevent_is_arrival takes a NUL-separated message and its length. It returns 1 for
// DEVTYPE=usb_device with ACTION add or remove, including a hub. Interface adds, binds, other
// subsystems, a missing DEVTYPE, a truncated field, an empty message and a null pointer give 0.
TEST(UsbUevent, ArrivalNoticesAreDeviceAddsAndRemoves)
{
    struct Case {
        const char* fields;
        int arrival;
    } cases[] = {{kDeviceAdd, 1}, {kRemove, 1}, {kHubAdd, 1}, {kInterfaceAdd, 0}, {kBind, 0},
                 {kTty, 0}, {"add@/x|ACTION=add|SUBSYSTEM=usb", 0}, {"", 0},
                 // a field cut off by the end of the message
                 {"add@/x|ACTION=add|SUBSYSTEM=usb|DEVTYPE=usb_devic", 0}};
    for (const Case& c : cases) {
        std::string m = c.fields;
        // Turns '|' into NUL inside the std::string and passes m.size(), so the embedded NULs are
        // part of the message.
        for (char& ch : m)
            if (ch == '|')
                ch = '\0';
        EXPECT_EQ(usb_uevent_is_arrival(m.data(), static_cast<int>(m.size())), c.arrival) << c.fields;
    }
    EXPECT_EQ(usb_uevent_is_arrival(nullptr, 5), 0);
}

} // namespace
