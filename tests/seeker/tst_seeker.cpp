// The device seeker: start-up failure, the network list from announcements
// on a loopback-only discovery port, the periodic discovery request,
// Bluetooth results crossing to the GUI thread, USB changes and the USB
// device list. Bluetooth and USB run on scripted backends.

#include "device/MXXSeeker.h"
#include "devlink/platform/bt_backend.h"
#include "devlink/platform/usb_backend.h"
#include "fake_instrument/announce.h"
#include "support/scripted_radios.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Maps a display text to a device id. It is the value type of discoveredNetDevicesName and a
// test-data column type.
typedef QHash<QString, QString> NameHash;

namespace {

using fake_announce::Bytes;

// ---- network ----------------------------------------------------------------

int freeUdpPort()
{
    // Binds a UDP socket to port 0 so the kernel picks a port, reads the port back, closes the
    // socket and returns the number in host order.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The routes broadcasts are planned over: the loopback route, and when
// asked a documentation network as well, which the loopback-only switch
// must keep every datagram away from.
bool g_foreignRoute = false;

int testRoutes(RouteEntry *routes, int max, void *)
{
    if (max < 2)
        return 0;
    // Zeroing both entries first leaves every field that is not set below at zero or empty, such
    // as the loopback gateway and the foreign route's ifname.
    std::memset(routes, 0, 2 * sizeof *routes);
    int n = 0;
    if (g_foreignRoute) {
        routes[n].destination = ntohl(inet_addr("198.51.100.0"));
        // A /24 mask, so the top address of this network is 198.51.100.255. The log check later
        // looks for exactly that text.
        routes[n].mask = 0xFFFFFF00u;
        routes[n].gateway = ntohl(inet_addr("198.51.100.1"));
        routes[n].next_hop = routes[n].gateway;
        ++n;
    }
    routes[n].destination = ntohl(inet_addr("127.0.0.0"));
    routes[n].mask = 0xFF000000u;
    routes[n].next_hop = ntohl(inet_addr("127.0.0.1"));
    std::strcpy(routes[n].ifname, "lo");
    return n + 1;
}

// Guards g_log, because captureLog can run on library threads while the test reads the log.
std::mutex g_logLock;
QStringList g_log;

// Appends each logged text to g_log. The file and line arguments are ignored.
int captureLog(const char *, int, const char *text)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log << QString::fromUtf8(text);
    return 1;
}

struct Announced {
    std::string id, text16, text40;
};

} // namespace

// Lets std::vector<Announced> be a QTest data column. The macro specialises a Qt template in the
// global namespace, so it sits outside the anonymous namespace.
Q_DECLARE_METATYPE(std::vector<Announced>)

namespace {

// Concatenates one announcement frame per device, in order, so a single datagram carries the whole
// set. An empty vector gives empty bytes.
Bytes datagramOf(const std::vector<Announced> &devices)
{
    Bytes out;
    for (const Announced &d : devices) {
        Bytes frame = fake_announce::announcement(fake_announce::payload(d.id, d.text16, d.text40));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// ---- Bluetooth: inquiry results for the scripted radio ---------------------

BtInquiryResult btResult(const BtAddress &address, uint32_t deviceClass, const char *name)
{
    // r{} zeroes every field. snprintf cuts the name to the field size and always terminates it.
    BtInquiryResult r{};
    r.address = address;
    r.device_class = deviceClass;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    return r;
}

// ---- USB: arrival notices and sysfs files ---------------------------------

void injectUsbArrival()
{
    // Sends the shared arrival notice into the USB socket pair. A short send fails the QCOMPARE
    // and returns from this helper only.
    QCOMPARE(::send(g_usbNotices[1], kUsbArrivalNotice, kUsbArrivalNoticeSize, 0),
             ssize_t(kUsbArrivalNoticeSize));
}

// True only when the file opens and every byte is written. The file closes when f leaves scope.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class TestSeeker : public QObject
{
    Q_OBJECT

private:
    // Scripted Bluetooth radio. init resets it and initTestCase publishes it through g_bt.
    ScriptedBt bt;

private slots:
    // Registering BTDeviceList lets it travel through queued connections and be read back from
    // QSignalSpy.
    void initTestCase()
    {
        qRegisterMetaType<BTDeviceList>("BTDeviceList");
        // CTest sets the switch for every test; a direct run gets it too.
        settings_set_loopback_only(1);
        g_bt = &bt;
    }

    // Each test gets a new USB socket pair, both scripted backends, one radio with an empty
    // script, and an emptied discovered list. The loopback route is always present.
    void init()
    {
        QCOMPARE(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, g_usbNotices), 0);
        usb_backend_set(&g_usbBackend);
        bt_backend_set(&g_btBackend);
        bt.radios = 1;
        bt.script.clear();
        bt.hold = false;
        bt.ended = 0;
        g_foreignRoute = false;
        net_set_route_source(testRoutes, nullptr);
        net_clear_discovered();
    }

    // Restores the default discovery port and removes both backends and the route source, so the
    // next test starts from the library defaults.
    void cleanup()
    {
        // Every seeker of a test is gone here, and with it the library.
        net_set_route_source(nullptr, nullptr);
        settings_set_discovery_port(SETTINGS_DEFAULT_DISCOVERY_PORT);
        device_lib_set_start_hook(nullptr);
        usb_backend_set(nullptr);
        bt_backend_set(nullptr);
        ::close(g_usbNotices[0]);
        ::close(g_usbNotices[1]);
    }

    // With the start hook returning -1, the constructor must throw std::runtime_error, and
    // afterwards the library must report not ready (comm_is_ready nonzero).
    void constructorThrowsWhenLibraryCannotStart()
    {
        device_lib_set_start_hook([] { return -1; });
        QString message;
        try {
            MXXSeeker seeker;
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, QStringLiteral("MXX initialization failed!"));
        QVERIFY(comm_is_ready() != 0);
    }

    // Announcements reach the list through the library's listener on a
    // private loopback port; the seeker's poll turns them into display texts.
    void netListFromAnnouncements_data()
    {
        QTest::addColumn<std::vector<Announced>>("announced");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<NameHash>("ids");

        // text16 wins when set, otherwise text40 is used. ID0003 has both empty and yields no
        // item, so four announcements give three names.
        QTest::newRow("text16, else text40; both empty skipped")
            << std::vector<Announced>{{"ID0001", "Alpha", "alpha long"},
                                      {"ID0002", "", "Beta long name"},
                                      {"ID0003", "", ""},
                                      {"ID0004", "Delta", ""}}
            << QStringList{"Alpha", "Beta long name", "Delta"}
            << NameHash{{"Alpha", "ID0001"}, {"Beta long name", "ID0002"}, {"Delta", "ID0004"}};
        // The 16-character text16 and the 40-character text40 exactly fill their fields, so the
        // expected names come out at full length with no trailing bytes.
        QTest::newRow("full fields carry no terminator")
            << std::vector<Announced>{{"0123456789", "ABCDEFGHIJKLMNOP", "x"},
                                      {"ID2", "", std::string(40, 'w')}}
            << QStringList{"ABCDEFGHIJKLMNOP", QString(40, 'w')}
            << NameHash{{"ABCDEFGHIJKLMNOP", "0123456789"}, {QString(40, 'w'), "ID2"}};
        // Both items stay in the list, but the hash is keyed by text, so it keeps only the later
        // id, ID2.
        QTest::newRow("same text16 twice: two items, later id")
            << std::vector<Announced>{{"ID1", "Same", ""}, {"ID2", "Same", ""}}
            << QStringList{"Same", "Same"} << NameHash{{"Same", "ID2"}};
        // The same id announced twice is listed once, so three announcements give two names.
        QTest::newRow("repeated announcement listed once")
            << std::vector<Announced>{{"ID1", "Dup", ""}, {"ID1", "Dup", ""}, {"ID5", "Other", ""}}
            << QStringList{"Dup", "Other"} << NameHash{{"Dup", "ID1"}, {"Other", "ID5"}};

        // Builds 22 devices, Dev0 to Dev21, and expects only Dev0 to Dev19 in both the list and
        // the hash.
        std::vector<Announced> many;
        QStringList first20;
        NameHash ids20;
        for (int i = 0; i < 22; ++i) {
            const std::string n = std::to_string(i);
            many.push_back({"ID" + n, "Dev" + n, ""});
            if (i < 20) {
                first20 << QString::fromStdString("Dev" + n);
                ids20.insert(QString::fromStdString("Dev" + n), QString::fromStdString("ID" + n));
            }
        }
        QTest::newRow("at most 20") << many << first20 << ids20;
    }

    void netListFromAnnouncements()
    {
        QFETCH(std::vector<Announced>, announced);
        QFETCH(QStringList, names);
        QFETCH(NameHash, ids);

        const int port = freeUdpPort();
        QCOMPARE(settings_set_discovery_port(port), 0);
        MXXSeeker seeker;
        QSignalSpy listed(&seeker, &MXXSeeker::discoveredNetDevices);
        QSignalSpy named(&seeker, &MXXSeeker::discoveredNetDevicesName);
        seeker.discoverNet();
        seeker.setEnabledNetTimer(true);
        // Waits until the library's listener reports the chosen port, so the datagram is not sent
        // before the socket is bound.
        QTRY_COMPARE_WITH_TIMEOUT(net_listen_port(), port, 10000);

        // Matches on the last report, because earlier polls may have caught a partly filled list.
        QVERIFY(fake_announce::send_to_loopback(port, datagramOf(announced)) > 0);
        // The poll may see the list while the listener is still filling it;
        // the last report must be the whole list.
        QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty()
                                     && listed.last().at(0).toStringList() == names,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!named.isEmpty() && named.last().at(0).value<NameHash>() == ids,
                                 10000);

        // Cancelling discovery closes the listener, which net_listen_port then reports as 0.
        seeker.cancelDiscoverNet();
        seeker.setEnabledNetTimer(false);
        QCOMPARE(net_listen_port(), 0);
    }

    // Starting discovery three times leaves one timer connection, and
    // nothing is polled before the timer is switched on.
    void pollingNeedsTheTimerAndRunsOncePerTick()
    {
        QCOMPARE(settings_set_discovery_port(freeUdpPort()), 0);
        MXXSeeker seeker;
        QSignalSpy listed(&seeker, &MXXSeeker::discoveredNetDevices);
        seeker.discoverNet();
        seeker.discoverNet();
        seeker.discoverNet();
        const Bytes one = datagramOf({{"ID1", "One", ""}});
        // The frame is fed straight to the reader, without a socket, so "One" is listed before any
        // poll can run.
        datagram_frame_reader(reinterpret_cast<const char *>(one.data()), int(one.size()));

        QTest::qWait(1200); // more than two poll periods
        QCOMPARE(listed.size(), 0);

        seeker.setEnabledNetTimer(true);
        QVERIFY(listed.wait(10000));
        // Checked right after the first emission. If one tick ran the poll more than once, the
        // extra emissions would already be counted and the size would exceed 1.
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.at(0).at(0).toStringList(), QStringList{"One"});
        seeker.setEnabledNetTimer(false);
        seeker.cancelDiscoverNet();
    }

    // Every 16th poll re-announces the list, empties it and broadcasts a
    // discovery request, which stays on loopback.
    void everySixteenthPollAsksAgain_data()
    {
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<bool>("foreignRoute");
        QTest::newRow("nothing announced") << false << false;
        QTest::newRow("one device listed") << true << false;
        QTest::newRow("foreign network dropped") << false << true;
    }

    void everySixteenthPollAsksAgain()
    {
        QFETCH(bool, withDevice);
        QFETCH(bool, foreignRoute);
        g_foreignRoute = foreignRoute;
        g_log.clear();
        log_reset();
        // Enables the broadcast channel and routes it into g_log. The scope guard undoes this even
        // when a QVERIFY returns early.
        log_add_channel(LOG_CHANNEL_NET_BROADCAST, 0, 1, 0, "");
        log_set_hook(captureLog);
        auto quiet = qScopeGuard([] {
            log_set_hook(nullptr);
            log_reset();
        });

        // The responder plays the device that should receive the discovery request. The discovery
        // port is set to its port so the broadcast reaches it.
        fake_announce::Responder device;
        QVERIFY(device.start(freeUdpPort(), {}));
        QCOMPARE(settings_set_discovery_port(device.port()), 0);

        MXXSeeker seeker;
        QSignalSpy listed(&seeker, &MXXSeeker::discoveredNetDevices);
        QSignalSpy named(&seeker, &MXXSeeker::discoveredNetDevicesName);
        if (withDevice) {
            const Bytes one = datagramOf({{"ID1", "One", ""}});
            datagram_frame_reader(reinterpret_cast<const char *>(one.data()), int(one.size()));
        }

        // invokeMethod on an object of this thread calls updateNetList synchronously. Each of
        // ticks 1 to 15 emits both signals when a device is listed and nothing when the list is
        // empty.
        for (int tick = 1; tick <= 15; ++tick)
            QVERIFY(QMetaObject::invokeMethod(&seeker, "updateNetList"));
        QCOMPARE(listed.size(), withDevice ? 15 : 0);
        QCOMPARE(named.size(), withDevice ? 15 : 0);

        // On the 16th tick discoveredNetDevices is emitted twice when a device is listed (15 + 2 =
        // 17) but once with an empty list (0 + 1 = 1). The last report carries the list as it was
        // before clearing.
        QVERIFY(QMetaObject::invokeMethod(&seeker, "updateNetList"));
        const QStringList expected = withDevice ? QStringList{"One"} : QStringList{};
        QCOMPARE(listed.size(), withDevice ? 17 : 1);
        QCOMPARE(listed.last().at(0).toStringList(), expected);
        // net_discovered_list returns 0 with count 0: the 16th tick has emptied the list.
        DiscoveredNetList after;
        QCOMPARE(net_discovered_list(&after), 0);
        QCOMPARE(after.count, 0);

        // Exactly one request frame reaches the responder, and its command and parameter must
        // parse as 8601 and 3000.
        QTRY_COMPARE_WITH_TIMEOUT(device.received().size(), size_t(1), 10000);
        int command = 0, parameter = 0;
        Bytes payload;
        QVERIFY(fake_announce::parse_frame(device.received().at(0), &command, &parameter, &payload));
        QCOMPARE(command, 8601);
        QCOMPARE(parameter, 3000);
        {
            std::lock_guard<std::mutex> guard(g_logLock);
            const QStringList dropped = g_log.filter(QStringLiteral("dropped"));
            QCOMPARE(dropped.size(), foreignRoute ? 1 : 0);
            if (foreignRoute)
                QVERIFY(dropped.at(0).contains(QStringLiteral("198.51.100.255")));
        }

        // The count starts over: the next request is 16 polls away.
        for (int tick = 1; tick <= 15; ++tick)
            QVERIFY(QMetaObject::invokeMethod(&seeker, "updateNetList"));
        QVERIFY(QMetaObject::invokeMethod(&seeker, "updateNetList"));
        // After 15 more ticks and then one, the responder's count reaches 2, so the 16-tick count
        // restarted after the first request.
        QTRY_COMPARE_WITH_TIMEOUT(device.received().size(), size_t(2), 10000);
    }

    void bluetoothResultsReachTheGuiThread()
    {
        // The expected list keeps "Finder" and the nameless result (with an empty name) and leaves
        // out "Phone". Addresses appear as colon-separated uppercase hex pairs, such as
        // "00:11:22:33:44:55".
        bt.script = {btResult({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}}, 0xFFE050, "Finder"),
                     btResult({{0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}}, 0x5A020C, "Phone"),
                     btResult({{0x00, 0x11, 0x22, 0x33, 0x44, 0x56}}, 0xFFE050, "")};
        MXXSeeker seeker;
        QVERIFY(seeker.isBluetoothAvailable());

        // A direct connection runs in the emitting thread. The flag starts true and is cleared if
        // any emission happens on the GUI thread, so it stays true only when the seeker emits
        // elsewhere.
        std::atomic<bool> emittedElsewhere{true};
        connect(&seeker, &MXXSeeker::discoveredBTDevices, &seeker,
                [&](const BTDeviceList &, bool) {
                    if (QThread::currentThread() == qApp->thread())
                        emittedElsewhere = false;
                },
                Qt::DirectConnection);
        QObject receiver;
        QList<BTDeviceList> received;
        bool onGuiThread = true;
        bool allDone = true;
        // A queued connection to receiver, which lives on the GUI thread, is delivered there.
        // onGuiThread and allDone combine every delivery with &&, so a single off-thread or
        // not-done delivery makes them false.
        connect(&seeker, &MXXSeeker::discoveredBTDevices, &receiver,
                [&](const BTDeviceList &devices, bool done) {
                    onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
                    allDone = allDone && done;
                    received.append(devices);
                },
                Qt::QueuedConnection);

        seeker.discoverBT();
        const BTDeviceList expected{{"Finder", "00:11:22:33:44:55"}, {"", "00:11:22:33:44:56"}};
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last() == expected, 10000);
        QVERIFY(onGuiThread);
        QVERIFY(emittedElsewhere);
        QVERIFY(allDone);
        seeker.cancelDiscoverBT();
    }

    void bluetoothEdgeCases()
    {
        bt.radios = 0;
        MXXSeeker seeker;
        QVERIFY(!seeker.isBluetoothAvailable());

        // An inquiry that found nothing still reports its end.
        QSignalSpy found(&seeker, &MXXSeeker::discoveredBTDevices);
        // Called directly with a null list and count 0. The third argument becomes the done flag
        // (1 gives true), and the signal is emitted before the call returns.
        detail::onBTDevicesFound(nullptr, 0, 1, &seeker);
        QCOMPARE(found.size(), 1);
        QVERIFY(found.at(0).at(0).value<BTDeviceList>().isEmpty());
        QCOMPARE(found.at(0).at(1).toBool(), true);

        // Texts are read no further than their fields.
        BtFoundDevice entry;
        // Fills the whole entry with 'n' and the address with 'a', so no field has a terminator.
        // The expected lengths of 64 and 20 are the most the callback reads from the name and the
        // address.
        std::memset(&entry, 'n', sizeof entry);
        std::memset(entry.address, 'a', sizeof entry.address);
        detail::onBTDevicesFound(&entry, 1, 0, &seeker);
        QCOMPARE(found.size(), 2);
        const BTDeviceList list = found.at(1).at(0).value<BTDeviceList>();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).name, QString(64, 'n'));
        QCOMPARE(list.at(0).address, QString(20, 'a'));
        QCOMPARE(found.at(1).at(1).toBool(), false);
    }

    // A seeker going away stops the inquiry that calls back into it (its
    // final report would otherwise reach a destroyed object) and its
    // listener.
    void destroyedSeekerStopsItsOwnDiscoveries()
    {
        // bt.hold is set for this test, and bt.ended is checked right after the seeker is
        // destroyed: the destructor must have ended exactly one inquiry.
        bt.script = {btResult({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}}, 0xFFE050, "Finder")};
        bt.hold = true;
        QCOMPARE(settings_set_discovery_port(freeUdpPort()), 0);
        auto seeker = std::make_unique<MXXSeeker>();
        QSignalSpy found(seeker.get(), &MXXSeeker::discoveredBTDevices);
        seeker->discoverBT();
        seeker->discoverNet();
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 10000);
        QVERIFY(net_listen_port() != 0);
        // Destruction is synchronous, so both checks run at once without waiting.
        seeker.reset();
        QCOMPARE(bt.ended, 1);
        QCOMPARE(net_listen_port(), 0);
    }

    // The seeker built last receives the USB notices.
    void usbChangesGoToTheNewestSeeker()
    {
        auto first = std::make_unique<MXXSeeker>();
        QObject receiver;
        int firstCount = 0, secondCount = 0;
        connect(first.get(), &MXXSeeker::deviceUSBListChanged, &receiver,
                [&] { ++firstCount; }, Qt::QueuedConnection);
        injectUsbArrival();
        QTRY_COMPARE_WITH_TIMEOUT(firstCount, 1, 10000);

        // A second seeker built while the first still lives takes over the USB notices. The first
        // seeker's count stays at 1.
        auto second = std::make_unique<MXXSeeker>();
        connect(second.get(), &MXXSeeker::deviceUSBListChanged, &receiver,
                [&] { ++secondCount; }, Qt::QueuedConnection);
        injectUsbArrival();
        injectUsbArrival();
        QTRY_COMPARE_WITH_TIMEOUT(secondCount, 2, 10000);
        QCOMPARE(firstCount, 1);

        // The newest seeker is destroyed first, then the older one.
        second.reset();
        first.reset();
    }

    void usbDevicesListsTheMakersDevices()
    {
        QTemporaryDir sys;
        QVERIFY(sys.isValid());
        struct Dev {
            const char *name, *vendor, *product, *serial;
        };
        // Three devices share vendor 1781 and differ in product (0c47, 0c4e, 0c45); one has
        // another vendor. Only 1781 with 0c47 or 0c45 is expected, as
        // "USBU/serial/vendor/product", with 1-2 before 2-1.
        const Dev devs[] = {{"1-2", "1781", "0c47", "SN47"},
                            {"1-3", "1781", "0c4e", "SN4E"},
                            {"1-4", "046d", "0c47", "OTHER"},
                            {"2-1", "1781", "0c45", "SN45"}};
        for (const Dev &d : devs) {
            const QString dir = sys.filePath(d.name);
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(writeFile(dir + "/idVendor", QByteArray(d.vendor) + "\n"));
            QVERIFY(writeFile(dir + "/idProduct", QByteArray(d.product) + "\n"));
            QVERIFY(writeFile(dir + "/bcdDevice", "0100\n"));
            QVERIFY(writeFile(dir + "/busnum", "1\n"));
            QVERIFY(writeFile(dir + "/devnum", "2\n"));
            QVERIFY(writeFile(dir + "/serial", QByteArray(d.serial) + "\n"));
        }
        QCOMPARE(usb_sysfs_set_root(sys.path().toUtf8().constData()), 0);

        MXXSeeker seeker;
        // Pre-filled with "stale" to show that usbDevices replaces the vector's contents rather
        // than appending.
        std::vector<QString> devices{QStringLiteral("stale")};
        seeker.usbDevices(devices);
        QCOMPARE(devices, (std::vector<QString>{"USBU/SN47/1781/0c47", "USBU/SN45/1781/0c45"}));

        // A list that cannot be read gives an empty result.
        QCOMPARE(usb_sysfs_set_root(sys.filePath("missing").toUtf8().constData()), 0);
        // Pointing the root at a missing directory still returns 0 from usb_sysfs_set_root, but
        // usbDevices then leaves the vector empty.
        seeker.usbDevices(devices);
        QVERIFY(devices.empty());
        // Passing null to usb_sysfs_set_root drops the temporary directory before it is deleted.
        usb_sysfs_set_root(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestSeeker)
#include "tst_seeker.moc"
