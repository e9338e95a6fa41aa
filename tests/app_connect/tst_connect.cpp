// The connect dialog over a real seeker and link library: the saved tab, the
// USB list with connections in use left out and serial-line adapters, list
// refreshes that keep the current row, Bluetooth inquiry results, network
// devices announcing themselves on loopback, typed addresses and ports
// (refused unless a plain IPv4 address and a port 1 to 65535), and closing
// without a choice.

#include "ConnectDialog.h"
#include "devlink/platform/bt_backend.h"
#include "devlink/platform/usb_backend.h"
#include "fake_instrument/announce.h"
#include "support/scripted_radios.h"
#include "support_qt/modal_watcher.h"
#include "support_qt/temp_settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

namespace {

const int kWaitMs = 10000;

int freeUdpPort()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Discovery requests leave only over the loopback route.
int loopbackRoutes(RouteEntry* routes, int max, void*)
{
    if (max < 1)
        return 0;
    std::memset(routes, 0, sizeof *routes);
    routes[0].destination = ntohl(inet_addr("127.0.0.0"));
    routes[0].mask = 0xFF000000u;
    routes[0].next_hop = ntohl(inet_addr("127.0.0.1"));
    std::strcpy(routes[0].ifname, "lo");
    return 1;
}

// ---- Bluetooth: inquiry results for the scripted radio ---------------------

BtInquiryResult btResult(const BtAddress& address, const char* name)
{
    BtInquiryResult r{};
    r.address = address;
    r.device_class = 0xFFE050;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    return r;
}

// ---- USB: arrival notices and a sysfs tree ----------------------------------

bool injectUsbArrival()
{
    return ::send(g_usbNotices[1], kUsbArrivalNotice, kUsbArrivalNoticeSize, 0)
           == ssize_t(kUsbArrivalNoticeSize);
}

bool addUsbDevice(const QTemporaryDir& sys, const char* dir, const char* product, const char* serial)
{
    const QString path = sys.filePath(QString::fromLatin1(dir));
    if (!QDir().mkpath(path))
        return false;
    const QList<QPair<const char*, QByteArray>> files = {
        {"idVendor", "1781\n"}, {"idProduct", QByteArray(product) + "\n"},
        {"bcdDevice", "0100\n"}, {"busnum", "1\n"},
        {"devnum", "2\n"},      {"serial", QByteArray(serial) + "\n"}};
    for (const auto& f : files) {
        QFile file(path + "/" + f.first);
        if (!file.open(QIODevice::WriteOnly) || file.write(f.second) != f.second.size())
            return false;
    }
    return true;
}

template <class T>
T* child(QObject* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Runs select() and performs `actions` once the dialog is up.
bool runSelect(ConnectDialog& dialog, const QStringList& exclude, std::function<void()> actions)
{
    QTimer::singleShot(0, &dialog, [&dialog, actions] {
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), kWaitMs);
        actions();
        // A failed check returns early: never leave the dialog waiting.
        if (dialog.isVisible())
            dialog.reject();
    });
    return dialog.select(exclude);
}

// Chooses row `row` of tab `tab` and confirms; the string handed out, or
// "<none>" when the dialog closed without a choice.
QString choose(ConnectDialog& dialog, int tab, int row, const QStringList& exclude = {})
{
    const bool chosen = runSelect(dialog, exclude, [&dialog, tab, row] {
        auto* tabs = child<QTabWidget>(&dialog, "tabWidget");
        tabs->setCurrentIndex(tab);
        tabs->currentWidget()->findChild<QListWidget*>()->setCurrentRow(row);
        QTest::mouseClick(child<QPushButton>(&dialog, "connectButton"), Qt::LeftButton);
    });
    return chosen ? dialog.connectionString() : QStringLiteral("<none>");
}

QStringList rowTexts(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

class TestConnectDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir settingsDir;
    QTemporaryDir sys;
    ScriptedBt bt;
    std::shared_ptr<ModalWatcher> boxes;

private slots:
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        QVERIFY(sys.isValid());
        useTemporarySettings(settingsDir, "connect_dialog");
        QVERIFY2(settings_get_loopback_only(), "discovery must stay on loopback in tests");
        g_bt = &bt;
        // Attached in name order: the seeker lists them in that order.
        QVERIFY(addUsbDevice(sys, "1-2", "0c47", "SN47"));
        QVERIFY(addUsbDevice(sys, "1-3", "0c45", "4ABC"));
        QVERIFY(addUsbDevice(sys, "2-1", "0c45", "SN45"));
        QCOMPARE(usb_sysfs_set_root(sys.path().toUtf8().constData()), 0);
    }

    void cleanupTestCase()
    {
        usb_sysfs_set_root(nullptr);
    }

    void init()
    {
        QCOMPARE(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, g_usbNotices), 0);
        usb_backend_set(&g_usbBackend);
        bt_backend_set(&g_btBackend);
        bt.script.clear();
        bt.hold = false;
        bt.ended = 0;
        net_set_route_source(loopbackRoutes, nullptr);
        // Every shown dialog starts the discovery listener: never on the real port.
        QCOMPARE(settings_set_discovery_port(freeUdpPort()), 0);
        net_clear_discovered();
        QSettings().clear();
        boxes = std::make_shared<ModalWatcher>();
    }

    void cleanup()
    {
        boxes.reset();
        net_set_route_source(nullptr, nullptr);
        settings_set_discovery_port(SETTINGS_DEFAULT_DISCOVERY_PORT);
        settings_reload();
        usb_backend_set(nullptr);
        bt_backend_set(nullptr);
        ::close(g_usbNotices[0]);
        ::close(g_usbNotices[1]);
    }

    void savedTabIsRestored_data()
    {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<int>("tab");
        QTest::newRow("nothing saved: USB") << QVariant() << 0;
        QTest::newRow("Bluetooth") << QVariant(1) << 1;
        QTest::newRow("network") << QVariant(2) << 2;
    }

    void savedTabIsRestored()
    {
        QFETCH(QVariant, saved);
        QFETCH(int, tab);
        if (saved.isValid())
            QSettings().setValue(QStringLiteral("ConnectDialog/tab"), saved);
        auto seeker = std::tr1::shared_ptr<MXXSeeker>(new MXXSeeker);
        {
            ConnectDialog dialog(seeker);
            QCOMPARE(child<QTabWidget>(&dialog, "tabWidget")->currentIndex(), tab);
            QVERIFY(!child<QPushButton>(&dialog, "connectButton")->isEnabled());
            child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(2 - tab);
        }
        // The tab is saved when the dialog goes away.
        QCOMPARE(QSettings().value(QStringLiteral("ConnectDialog/tab")).toInt(), 2 - tab);
    }

    // Each row hands out its own device's string; a device in use elsewhere
    // (by either form of its string) is left out.
    void usbListLeavesOutConnectionsInUse_data()
    {
        QTest::addColumn<QStringList>("exclude");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("strings");
        const QString sn47 = "USBU/SN47/1781/0c47", line = "USBS/4ABC/38400/8/1/0/0",
                      sn45 = "USBU/SN45/1781/0c45";
        QTest::newRow("nothing in use") << QStringList{} << QStringList{"SN47", "4ABC", "SN45"}
                                        << QStringList{sn47, line, sn45};
        QTest::newRow("first in use") << QStringList{sn47, "NETW/127.0.0.1/4444/1000"}
                                      << QStringList{"4ABC", "SN45"} << QStringList{line, sn45};
        QTest::newRow("serial-line adapter in use by its line string")
            << QStringList{line} << QStringList{"SN47", "SN45"} << QStringList{sn47, sn45};
        QTest::newRow("serial-line adapter in use by its USB string")
            << QStringList{"USBU/4ABC/1781/0c45"} << QStringList{"SN47", "SN45"}
            << QStringList{sn47, sn45};
        QTest::newRow("case matters") << QStringList{"usbu/sn47/1781/0c47"}
                                      << QStringList{"SN47", "4ABC", "SN45"}
                                      << QStringList{sn47, line, sn45};
    }

    void usbListLeavesOutConnectionsInUse()
    {
        QFETCH(QStringList, exclude);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, strings);
        auto seeker = std::tr1::shared_ptr<MXXSeeker>(new MXXSeeker);
        ConnectDialog dialog(seeker);
        QStringList seen;
        for (int row = 0; row < strings.size(); ++row) {
            seen << choose(dialog, 0, row, exclude);
            QCOMPARE(rowTexts(child<QListWidget>(&dialog, "listUSB")), rows);
        }
        QCOMPARE(seen, strings);
        QCOMPARE(QSettings().value(QStringLiteral("ConnectDialog/tab")).toInt(), 0);
    }

    // A USB arrival refreshes the list through the seeker; the row shown
    // current stays current. Up on the first row and Down on the last change
    // nothing.
    void usbRefreshKeepsTheCurrentRowAndKeysMoveIt()
    {
        auto seeker = std::tr1::shared_ptr<MXXSeeker>(new MXXSeeker);
        ConnectDialog dialog(seeker);
        dialog.show();
        auto* list = child<QListWidget>(&dialog, "listUSB");
        child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(0);
        list->setCurrentRow(2);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("SN45"));
        QVERIFY(child<QPushButton>(&dialog, "connectButton")->isEnabled());

        QTest::keyClick(&dialog, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 2);
        QTest::keyClick(&dialog, Qt::Key_Up);
        QCOMPARE(list->currentRow(), 1);
        QTest::keyClick(&dialog, Qt::Key_Up);
        QTest::keyClick(&dialog, Qt::Key_Up);
        QCOMPARE(list->currentRow(), 0);
        list->setCurrentRow(2);

        QVERIFY(QDir(sys.filePath("1-2")).removeRecursively());
        QVERIFY(injectUsbArrival());
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, kWaitMs);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("SN45"));
        QCOMPARE(list->currentRow(), 1);
        dialog.hide();
        QVERIFY(addUsbDevice(sys, "1-2", "0c47", "SN47"));
    }

    // An inquiry started with Discover fills the list; a device without a
    // name is shown by its address. The strings carry the PIN setting.
    void bluetoothInquiryFillsTheList()
    {
        QCOMPARE(settings_set_bt_pin("7391"), 0);
        bt.script = {btResult({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}}, "Finder"),
                     btResult({{0x00, 0x11, 0x22, 0x33, 0x44, 0x56}}, "")};
        auto seeker = std::tr1::shared_ptr<MXXSeeker>(new MXXSeeker);
        ConnectDialog dialog(seeker);
        auto* list = child<QListWidget>(&dialog, "listBT");
        auto* discover = child<QPushButton>(&dialog, "discoverButton");

        const bool chosen = runSelect(dialog, {}, [&] {
            auto* tabs = child<QTabWidget>(&dialog, "tabWidget");
            QVERIFY(tabs->isTabEnabled(1));
            tabs->setCurrentIndex(1);
            QTest::mouseClick(discover, Qt::LeftButton);
            QVERIFY(!discover->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(rowTexts(list),
                                      (QStringList{"Finder", "00:11:22:33:44:56"}), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(discover->isEnabled(), kWaitMs);
            list->setCurrentRow(1);
            QTest::mouseClick(child<QPushButton>(&dialog, "connectButton"), Qt::LeftButton);
        });
        QVERIFY(chosen);
        QCOMPARE(dialog.connectionString(),
                 QStringLiteral("BLTH/00:11:22:33:44:56/1/7391/60000/16769104/Unknown"));

        // A partial result keeps Discover off; the final one turns it on.
        discover->setEnabled(false);
        dialog.updateBTTab({{"Finder", "00:11:22:33:44:55"}}, false);
        QVERIFY(!discover->isEnabled());
        dialog.updateBTTab({{"Finder", "00:11:22:33:44:55"}}, true);
        QVERIFY(discover->isEnabled());
    }

    // Hiding the dialog ends a running inquiry and gives Discover back.
    void hidingStopsTheInquiry()
    {
        bt.script = {btResult({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}}, "Finder")};
        bt.hold = true;
        auto seeker = std::tr1::shared_ptr<MXXSeeker>(new MXXSeeker);
        ConnectDialog dialog(seeker);
        dialog.show();
        auto* discover = child<QPushButton>(&dialog, "discoverButton");
        QTest::mouseClick(discover, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(child<QListWidget>(&dialog, "listBT")->count(), 1, kWaitMs);
        discover->setEnabled(false);
        dialog.hide();
        QVERIFY(discover->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(bt.ended, 1, kWaitMs);
    }

    // The fake instrument announces itself to the loopback discovery port;
    // only announced texts that are plain IPv4 addresses become rows (a
    // datagram must not put its own fields into a connection string).
    // Discover empties the list and the library's list.
    void networkAnnouncementsFillTheList()
    {
        auto seeker = std::tr1::shared_ptr<MXXSeeker>(new MXXSeeker);
        ConnectDialog dialog(seeker);
        auto* list = child<QListWidget>(&dialog, "list_net");
        const int port = settings_get_discovery_port();
        const QString chosen = [&] {
            bool ok = runSelect(dialog, {}, [&] {
                QTRY_COMPARE_WITH_TIMEOUT(net_listen_port(), port, kWaitMs);
                fake_announce::Bytes datagram;
                int id = 0;
                for (const char* text : {"127.0.0.1", "127.0.0.9/99", "host.example", "127.0.0.2"}) {
                    const auto frame = fake_announce::announcement(
                        fake_announce::payload("ID" + std::to_string(++id), text, ""));
                    datagram.insert(datagram.end(), frame.begin(), frame.end());
                }
                QVERIFY(fake_announce::send_to_loopback(port, datagram) > 0);
                QTRY_COMPARE_WITH_TIMEOUT(rowTexts(list), (QStringList{"127.0.0.1", "127.0.0.2"}),
                                          kWaitMs);
                child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(2);
                list->setCurrentRow(1);
                QTest::mouseClick(child<QPushButton>(&dialog, "connectButton"), Qt::LeftButton);
            });
            return ok ? dialog.connectionString() : QString();
        }();
        QCOMPARE(chosen, QStringLiteral("NETW/127.0.0.2/4444/1000"));
        // Closed: the listener and the list timer stopped.
        QCOMPARE(net_listen_port(), 0);

        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, kWaitMs);
        QTest::mouseClick(child<QPushButton>(&dialog, "discoverNetButton"), Qt::LeftButton);
        QCOMPARE(list->count(), 0);
        DiscoveredNetList found;
        QCOMPARE(net_discovered_list(&found), 0);
        QCOMPARE(found.count, 0);
        dialog.hide();
    }

    // A typed address and port: a plain IPv4 address and a port of 1 to
    // 65535 give a NETW string; anything else gets a box and the dialog
    // stays open with the earlier choice kept.
    void typedAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("defaultPort");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("expected"); // string, or "box:<title>"
        QTest::newRow("default port whatever the field holds")
            << "127.0.0.1" << true << "abc" << "NETW/127.0.0.1/4444/1000";
        QTest::newRow("typed port") << "127.0.0.1" << false << "5555" << "NETW/127.0.0.1/5555/1000";
        QTest::newRow("highest port") << "10.1.2.3" << false << "65535" << "NETW/10.1.2.3/65535/1000";
        QTest::newRow("port not a number") << "127.0.0.1" << false << "abc" << "box:Wrong port";
        QTest::newRow("port above 65535") << "127.0.0.1" << false << "70000" << "box:Error";
        QTest::newRow("port 0") << "127.0.0.1" << false << "0" << "box:Error";
        QTest::newRow("negative port") << "127.0.0.1" << false << "-1" << "box:Error";
        QTest::newRow("slash adds a field") << "127.0.0.1/80" << true << "" << "box:Error";
        QTest::newRow("host name") << "localhost" << true << "" << "box:Error";
        QTest::newRow("three parts") << "10.1.2" << true << "" << "box:Error";
        QTest::newRow("part above 255") << "10.1.2.256" << true << "" << "box:Error";
        QTest::newRow("empty") << "" << true << "" << "box:Error";
        QTest::newRow("over-long") << QString(60, '1') << true << "" << "box:Error";
    }

    void typedAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, defaultPort);
        QFETCH(QString, port);
        QFETCH(QString, expected);
        auto seeker = std::tr1::shared_ptr<MXXSeeker>(new MXXSeeker);
        ConnectDialog dialog(seeker);
        // An earlier choice, kept when the typed one is refused.
        QCOMPARE(choose(dialog, 0, 0), QStringLiteral("USBU/SN47/1781/0c47"));

        bool stillOpenAfterBox = false;
        const bool chosen = runSelect(dialog, {}, [&] {
            child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(2);
            auto* manual = child<QCheckBox>(&dialog, "checkbox_net");
            manual->setChecked(true);
            QVERIFY(child<QLineEdit>(&dialog, "edit_net")->isEnabled());
            QVERIFY(child<QPushButton>(&dialog, "connectButton")->isEnabled());
            child<QCheckBox>(&dialog, "checkbox_port")->setChecked(defaultPort);
            QCOMPARE(child<QLineEdit>(&dialog, "edit_port")->isEnabled(), !defaultPort);
            child<QLineEdit>(&dialog, "edit_net")->setText(address);
            child<QLineEdit>(&dialog, "edit_port")->setText(port);
            QTest::mouseClick(child<QPushButton>(&dialog, "connectButton"), Qt::LeftButton);
            if (dialog.isVisible()) {
                stillOpenAfterBox = true;
                QTest::mouseClick(child<QPushButton>(&dialog, "closeButton"), Qt::LeftButton);
            }
        });

        if (expected.startsWith("box:")) {
            QVERIFY(!chosen);
            QVERIFY(stillOpenAfterBox);
            QCOMPARE(boxes->titles, QStringList{expected.mid(4)});
            QCOMPARE(dialog.connectionString(), QStringLiteral("USBU/SN47/1781/0c47"));
        } else {
            QVERIFY(chosen);
            QVERIFY(boxes->titles.isEmpty());
            QCOMPARE(dialog.connectionString(), expected);
        }
    }

    // Close and Escape end select() without a choice; the last choice stays.
    void closingWithoutChoice_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Close button") << false;
        QTest::newRow("Escape") << true;
    }

    void closingWithoutChoice()
    {
        QFETCH(bool, escape);
        auto seeker = std::tr1::shared_ptr<MXXSeeker>(new MXXSeeker);
        ConnectDialog dialog(seeker);
        QCOMPARE(choose(dialog, 0, 1), QStringLiteral("USBS/4ABC/38400/8/1/0/0"));
        const bool chosen = runSelect(dialog, {}, [&] {
            child<QListWidget>(&dialog, "listUSB")->setCurrentRow(2);
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(child<QPushButton>(&dialog, "closeButton"), Qt::LeftButton);
        });
        QVERIFY(!chosen);
        QCOMPARE(dialog.connectionString(), QStringLiteral("USBS/4ABC/38400/8/1/0/0"));
    }
};

QTEST_MAIN(TestConnectDialog)
#include "tst_connect.moc"
