// The device status panel against the fake instrument over TCP loopback:
// connecting through a typed address in its connect dialog, the serial
// number, status and total fields from pushed records, keypad and recording
// commands reaching the device (and a status record never sending one), the
// mirrored screen and its giving up on a silent device, restart and
// reconnection, disconnect, a device that vanishes, connecting twice, and
// the download button's checks.

#include "ConnectDialog.h"
#include "DeviceStatusWidget.h"
#include "DownloadDialog.h"
#include "format.h"
#include "support/le_bytes.h"
#include "support_qt/modal_watcher.h"
#include "support_qt/temp_settings.h"

#include "device/MXXDevice.h"
#include "devlink/settings.h"
#include "fake_instrument/fake_instrument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

const int kWaitMs = 15000;
using Bytes = std::vector<uint8_t>;

fake::Frame message(int id, Bytes payload)
{
    fake::Frame f;
    f.command = uint16_t(id);
    f.payload = std::move(payload);
    return f;
}

Bytes statusRecord(quint16 error, quint32 recording, float lat, float lon, qint32 valid)
{
    Bytes s(372, 0);
    s[0] = uint8_t(error);
    s[1] = uint8_t(error >> 8);
    put32(s, 48, recording);
    putf(s, 182, lat);
    putf(s, 186, lon);
    put32(s, 194, uint32_t(valid));
    return s;
}

Bytes totalRecord(quint32 cps, quint32 nps, float dose, float unit)
{
    Bytes t(50, 0);
    put32(t, 2, cps);
    put32(t, 14, nps);
    putf(t, 22, dose);
    putf(t, 38, unit);
    return t;
}

QString doseText(float value, int unit)
{
    QString number, text;
    formatDose(value, unit, number, text);
    return QStringLiteral("%1 %2/hr").arg(number, text);
}

template <class T>
T* child(QObject* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

QString text(QObject* panel, const char* field)
{
    return child<QLineEdit>(panel, field)->text();
}

QStringList g_logged;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged.append(message);
}

const char* const kReadings[] = {"lineEditSerial",   "lineEditSystemStatus", "lineEdit_lat",
                                 "lineEdit_lon",     "lineEdit_neutron",     "lineEdit_doseRate",
                                 "lineEdit_cps"};

} // namespace

class TestDevicePanel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir settingsDir;
    std::unique_ptr<fake::FakeInstrument> dev;
    std::unique_ptr<DeviceStatusWidget> panel;
    std::shared_ptr<ModalWatcher> boxes;
    std::unique_ptr<QSignalSpy> connections;
    std::unique_ptr<QSignalSpy> protocols;

    QStackedWidget* pages() { return child<QStackedWidget>(panel.get(), "stackedWidget"); }

    // Presses the connect button and types the address of the instrument on
    // the loopback port into the connect dialog, as a user does.
    void typeAddress(int port)
    {
        QTimer::singleShot(0, panel.get(), [this, port] {
            ConnectDialog* dialog = panel->findChild<ConnectDialog*>();
            QTRY_VERIFY_WITH_TIMEOUT(dialog && dialog->isVisible(), kWaitMs);
            child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(2);
            child<QCheckBox>(dialog, "checkbox_net")->setChecked(true);
            child<QCheckBox>(dialog, "checkbox_port")->setChecked(false);
            child<QLineEdit>(dialog, "edit_net")->setText("127.0.0.1");
            child<QLineEdit>(dialog, "edit_port")->setText(QString::number(port));
            QTest::mouseClick(child<QPushButton>(dialog, "connectButton"), Qt::LeftButton);
            if (dialog->isVisible())
                dialog->reject();
        });
        QTest::mouseClick(child<QPushButton>(panel.get(), "btn_connect"), Qt::LeftButton);
    }

    // Connects the panel to the fake instrument with a typed address in its
    // connect dialog, as a user does.
    bool connectPanel()
    {
        typeAddress(dev->port());
        return QTest::qWaitFor([this] { return pages()->currentIndex() == 1; }, kWaitMs)
               && QTest::qWaitFor([this] { return text(panel.get(), "lineEdit_cps") == "1234 cps"; },
                                  kWaitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        useTemporarySettings(settingsDir, "device_panel");
        qRegisterMetaType<std::tr1::shared_ptr<M17Protocol>>("std::tr1::shared_ptr<M17Protocol>");
        qRegisterMetaType<std::tr1::shared_ptr<M52Protocol>>("std::tr1::shared_ptr<M52Protocol>");
    }

    void init()
    {
        boxes = std::make_shared<ModalWatcher>();
        dev = std::make_unique<fake::FakeInstrument>();
        QVERIFY(dev->listen() > 0);
        QVERIFY(dev->use_persona("M52"));
        panel = std::make_unique<DeviceStatusWidget>();
        panel->setIndex(1);
        connections = std::make_unique<QSignalSpy>(panel.get(), &DeviceStatusWidget::deviceConnection);
        protocols = std::make_unique<QSignalSpy>(panel.get(), &DeviceStatusWidget::dev_protocols);
        panel->show();
    }

    void cleanup()
    {
        connections.reset();
        protocols.reset();
        panel.reset();
        dev.reset();
        boxes.reset();
    }

    void freshPanel()
    {
        QCOMPARE(pages()->currentIndex(), 0);
        QCOMPARE(child<QComboBox>(panel.get(), "comboBoxDisplay")->currentText(), "Turn off");
        QCOMPARE(child<QComboBox>(panel.get(), "comboBoxRecord")->currentText(), "Off");
        for (const char* key : {"btnUp", "btnLeft", "btnOk", "btnRight", "btnDown"})
            QVERIFY(!child<QPushButton>(panel.get(), key)->isEnabled());
        QCOMPARE(child<QLabel>(panel.get(), "label")->minimumSize(), QSize(320, 240));
        QCOMPARE(child<QLabel>(panel.get(), "label")->maximumSize(), QSize(320, 240));
        QVERIFY(!child<QPushButton>(panel.get(), "btn_connect")->icon().isNull());
    }

    void connectButtonText_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "Connect device one";
        QTest::newRow("2") << 2 << "Connect device  two";
        QTest::newRow("3") << 3 << "Connect device  three";
        QTest::newRow("0") << 0 << "Connect device one";
        QTest::newRow("4") << 4 << "Connect device one";
    }

    void connectButtonText()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        panel->setIndex(index);
        QCOMPARE(child<QPushButton>(panel.get(), "btn_connect")->text(), text);
    }

    // The whole connect road: typed address, identification, both protocols
    // bound, every message enabled, the pushed records shown.
    void connectThroughTypedAddress()
    {
        QVERIFY(connectPanel());
        const QString expected = QStringLiteral("NETW/127.0.0.1/%1/1000").arg(dev->port());
        QCOMPARE(panel->connectionString(), expected);
        QCOMPARE(connections->size(), 1);
        QCOMPARE(connections->at(0),
                 (QVariantList{expected, true, QStringLiteral("2001"), 1}));
        QCOMPARE(protocols->size(), 1);
        QCOMPARE(panel->device()->protocolCount(), 2);
        QCOMPARE(text(panel.get(), "lineEditSerial"), "2001");
        QCOMPARE(dev->state("m52.mask"), (Bytes{0xff, 0xff, 0, 0}));

        QTRY_COMPARE_WITH_TIMEOUT(text(panel.get(), "lineEditSystemStatus"), "No errors", kWaitMs);
        QCOMPARE(text(panel.get(), "lineEdit_lat"), formatCoordinate(double(48.137f), 1));
        QCOMPARE(text(panel.get(), "lineEdit_lon"), formatCoordinate(double(11.575f), 0));
        QCOMPARE(text(panel.get(), "lineEdit_doseRate"), doseText(85.5f, 1));
        QCOMPARE(text(panel.get(), "lineEdit_neutron"), "7 nps");
        QCOMPARE(child<QComboBox>(panel.get(), "comboBoxRecord")->currentIndex(), 0);
    }

    // A status record shows the device's state; it sends nothing, also when
    // it changes the recording selector.
    void statusFields_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("recording");
        QTest::addColumn<int>("valid");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        const QString north = formatCoordinate(double(-33.5f), 1);
        const QString east = formatCoordinate(double(151.25f), 0);
        QTest::newRow("no errors, recording, position")
            << 0 << 1 << 1 << "No errors" << north << east;
        QTest::newRow("GPP") << 1 << 0 << 1 << "GPP" << north << east;
        QTest::newRow("GPS, no fix") << 3 << 1 << 0 << " GPS" << "-" << "-";
        QTest::newRow("FS_DATA") << 11 << 0 << 5 << " FS_DATA" << north << east;
        QTest::newRow("code without a name") << 99 << 0 << 0 << "Error 99" << "-" << "-";
    }

    void statusFields()
    {
        QFETCH(int, error);
        QFETCH(int, recording);
        QFETCH(int, valid);
        QFETCH(QString, status);
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        QVERIFY(connectPanel());
        QTRY_COMPARE_WITH_TIMEOUT(text(panel.get(), "lineEditSystemStatus"), "No errors", kWaitMs);
        dev->send(message(10007, statusRecord(quint16(error), quint32(recording), -33.5f, 151.25f, valid)));
        QTRY_COMPARE_WITH_TIMEOUT(text(panel.get(), "lineEdit_lat"), lat, kWaitMs);
        QCOMPARE(text(panel.get(), "lineEdit_lon"), lon);
        QCOMPARE(text(panel.get(), "lineEditSystemStatus"), status);
        QCOMPARE(child<QComboBox>(panel.get(), "comboBoxRecord")->currentIndex(), recording);
        // The recording command would have been sent while the record was
        // applied, waiting for its reply: none was.
        QCOMPARE(dev->count(8311), size_t(0));
    }

    void totalFields_data()
    {
        QTest::addColumn<uint>("cps");
        QTest::addColumn<uint>("nps");
        QTest::addColumn<float>("dose");
        QTest::addColumn<float>("unit");
        QTest::addColumn<QString>("cpsText");
        QTest::addColumn<QString>("npsText");
        QTest::newRow("12 and 0") << 12u << 0u << 120.0f << 1.0f << "12 cps" << "0 nps";
        QTest::newRow("one and a half million") << 1500000u << 123u << 2.5e6f << 2.0f
                                                << "1.5e+06 cps" << "123 nps";
        QTest::newRow("unit truncated") << 7u << 1u << 999.0f << 3.9f << "7 cps" << "1 nps";
    }

    void totalFields()
    {
        QFETCH(uint, cps);
        QFETCH(uint, nps);
        QFETCH(float, dose);
        QFETCH(float, unit);
        QFETCH(QString, cpsText);
        QFETCH(QString, npsText);
        QVERIFY(connectPanel());
        dev->send(message(10005, totalRecord(cps, nps, dose, unit)));
        QTRY_COMPARE_WITH_TIMEOUT(text(panel.get(), "lineEdit_cps"), cpsText, kWaitMs);
        QCOMPARE(text(panel.get(), "lineEdit_neutron"), npsText);
        QCOMPARE(text(panel.get(), "lineEdit_doseRate"), doseText(dose, int(unit)));
    }

    // An instrument that stops sending while its link stays open: its last
    // rates give way to "-", and the next record brings them back.
    void staleRatesAndBack()
    {
        panel->setStaleAfter(600);
        QVERIFY(connectPanel());
        QTRY_COMPARE_WITH_TIMEOUT(text(panel.get(), "lineEdit_cps"), QStringLiteral("-"), kWaitMs);
        QCOMPARE(text(panel.get(), "lineEdit_doseRate"), QStringLiteral("-"));
        QCOMPARE(text(panel.get(), "lineEdit_neutron"), QStringLiteral("-"));
        QCOMPARE(pages()->currentIndex(), 1);  // still connected
        dev->send(message(10005, totalRecord(12, 3, 120.0f, 1.0f)));
        QTRY_COMPARE_WITH_TIMEOUT(text(panel.get(), "lineEdit_cps"), QStringLiteral("12 cps"), kWaitMs);
        QCOMPARE(text(panel.get(), "lineEdit_neutron"), QStringLiteral("3 nps"));
        QCOMPARE(text(panel.get(), "lineEdit_doseRate"), doseText(120.0f, 1));
        QTRY_COMPARE_WITH_TIMEOUT(text(panel.get(), "lineEdit_cps"), QStringLiteral("-"), kWaitMs);
        QVERIFY(boxes->titles.isEmpty());
    }

    // Keypad presses and the user's recording choice reach the device with
    // their codes; the status the device sends back leaves the choice alone.
    void keypadAndRecording()
    {
        QVERIFY(connectPanel());
        auto* display = child<QComboBox>(panel.get(), "comboBoxDisplay");
        display->setCurrentIndex(2);
        Bytes expected;
        for (auto [key, code] : {std::pair{"btnOk", 28}, std::pair{"btnDown", 108},
                                 std::pair{"btnUp", 103}, std::pair{"btnLeft", 105},
                                 std::pair{"btnRight", 106}}) {
            auto* button = child<QPushButton>(panel.get(), key);
            QVERIFY(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
            Bytes le(4, 0);
            put32(le, 0, uint32_t(code));
            expected.insert(expected.end(), le.begin(), le.end());
        }
        QCOMPARE(dev->state("m52.keys"), expected);
        display->setCurrentIndex(0);

        auto* record = child<QComboBox>(panel.get(), "comboBoxRecord");
        record->setCurrentIndex(1);
        QCOMPARE(dev->state("m52.recording"), (Bytes{1, 0, 0, 0}));
        QCOMPARE(dev->count(8311), size_t(1));
        record->setCurrentIndex(0);
        QCOMPARE(dev->state("m52.recording"), (Bytes{0, 0, 0, 0}));
        QTest::qWait(200); // the status the device pushed back is applied
        QCOMPARE(record->currentIndex(), 0);
        QCOMPARE(dev->count(8311), size_t(2));
    }

    // The mirror shows the device's screen scaled into the fixed label;
    // turning it off disables the keypad and empties the picture.
    void screenMirror()
    {
        QVERIFY(connectPanel());
        auto* label = child<QLabel>(panel.get(), "label");
        auto* display = child<QComboBox>(panel.get(), "comboBoxDisplay");
        display->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(!label->pixmap().isNull(), kWaitMs);
        QCOMPARE(label->pixmap().size(), QSize(320, 213)); // 96 x 64 kept in shape
        QCOMPARE(label->size(), QSize(320, 240));
        QTRY_VERIFY_WITH_TIMEOUT(dev->count(8410) >= 3, kWaitMs); // it keeps reading

        display->setCurrentIndex(0);
        QVERIFY(label->pixmap().isNull());
        QVERIFY(!child<QPushButton>(panel.get(), "btnOk")->isEnabled());
        const size_t reads = dev->count(8410);
        QTest::qWait(1200);
        QCOMPARE(dev->count(8410), reads);
    }

    // A device whose screen cannot be read: mirroring stops itself with a
    // message instead of holding the window on every tick.
    void screenMirrorGivesUp()
    {
        QVERIFY(connectPanel());
        dev->on_command(8410, {.refuse = true});
        auto* display = child<QComboBox>(panel.get(), "comboBoxDisplay");
        display->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->titles.size(), 1, kWaitMs);
        QCOMPARE(display->currentIndex(), 0);
        QCOMPARE(dev->count(8410), size_t(3));
        QVERIFY(!child<QPushButton>(panel.get(), "btnUp")->isEnabled());
        QVERIFY(pages()->currentIndex() == 1); // still connected
    }

    // Restart: the device drops the link while rebooting, the panel shows it
    // disconnected with every reading reset, then reconnects by itself.
    void restartAndReconnect()
    {
        panel->setReconnectInterval(300);
        QVERIFY(connectPanel());
        child<QComboBox>(panel.get(), "comboBoxDisplay")->setCurrentIndex(1);
        QTest::mouseClick(child<QPushButton>(panel.get(), "btn_restartDevice"), Qt::LeftButton);
        QVERIFY(dev->wait_command(8021, kWaitMs));
        dev->close_connection();
        QTRY_COMPARE_WITH_TIMEOUT(connections->size(), 2, kWaitMs);
        QCOMPARE(connections->at(1).at(1).toBool(), false);
        QCOMPARE(connections->at(1).at(2).toString(), QString());
        QCOMPARE(child<QComboBox>(panel.get(), "comboBoxDisplay")->currentIndex(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(connections->size(), 3, kWaitMs);
        QCOMPARE(connections->at(2).at(1).toBool(), true);
        QCOMPARE(connections->at(2).at(2).toString(), QStringLiteral("2001"));
        QCOMPARE(protocols->size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(pages()->currentIndex(), 1, kWaitMs);
        QCOMPARE(dev->connection_count(), 2);
        QVERIFY(boxes->titles.isEmpty());
    }

    // A device that never comes back after a restart (pressed twice): ten
    // attempts, one box after the last.
    void restartDeviceNeverReturns()
    {
        panel->setReconnectInterval(600);
        QVERIFY(connectPanel());
        QSignalSpy errors(panel->device().get(), &MXXDevice::connectionError);
        auto* restart = child<QPushButton>(panel.get(), "btn_restartDevice");
        QTest::mouseClick(restart, Qt::LeftButton);
        QTest::mouseClick(restart, Qt::LeftButton);
        dev.reset(); // gone, and its port with it
        QTRY_COMPARE_WITH_TIMEOUT(boxes->texts.size(), 1, 60000);
        QCOMPARE(boxes->texts, QStringList{"Device connection error!"});
        QCOMPARE(errors.size(), 10);
        QTest::qWait(1500);
        QCOMPARE(errors.size(), 10);
        QCOMPARE(pages()->currentIndex(), 0);
    }

    // Disconnect, or the device vanishing mid-session: the connect page,
    // a report with an empty serial, "-" in every reading, mirror off.
    void connectionEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Disconnect button") << "button";
        QTest::newRow("device vanishes") << "reset";
        QTest::newRow("device closes") << "close";
    }

    void connectionEnds()
    {
        QFETCH(QString, how);
        QVERIFY(connectPanel());
        QTRY_COMPARE_WITH_TIMEOUT(text(panel.get(), "lineEditSystemStatus"), "No errors", kWaitMs);
        child<QComboBox>(panel.get(), "comboBoxDisplay")->setCurrentIndex(1);
        if (how == "button")
            QTest::mouseClick(child<QPushButton>(panel.get(), "btn_disconnectDevice"), Qt::LeftButton);
        else if (how == "reset")
            dev->reset_connection();
        else
            dev->close_connection();
        QTRY_COMPARE_WITH_TIMEOUT(pages()->currentIndex(), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(connections->size(), 2, kWaitMs);
        QCOMPARE(connections->at(1),
                 (QVariantList{panel->connectionString(), false, QString(), 1}));
        for (const char* field : kReadings)
            QCOMPARE(text(panel.get(), field), QStringLiteral("-"));
        QCOMPARE(child<QComboBox>(panel.get(), "comboBoxDisplay")->currentIndex(), 0);
        QVERIFY(child<QLabel>(panel.get(), "label")->pixmap().isNull());
        QCOMPARE(panel->device()->handle(), -1);
        QVERIFY(boxes->titles.isEmpty());
        // The string is kept for the next connect.
        QVERIFY(panel->connectionString().startsWith("NETW/127.0.0.1/"));
    }

    // Connecting again while connected (or connecting) neither opens the
    // dialog nor a second connection.
    void connectingTwiceDoesNothing()
    {
        QVERIFY(connectPanel());
        QVERIFY(QMetaObject::invokeMethod(panel.get(), "on_btn_connect_clicked"));
        QVERIFY(!panel->findChild<ConnectDialog*>()->isVisible());
        QVERIFY(QMetaObject::invokeMethod(panel.get(), "deviceConnect"));
        QTest::qWait(300);
        QCOMPARE(dev->connection_count(), 1);
        QCOMPARE(connections->size(), 1);
        QCOMPARE(pages()->currentIndex(), 1);
    }

    void connectionRefused()
    {
        const int port = dev->port();
        dev.reset();
        typeAddress(port);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->texts, QStringList{"Device connection error!"}, kWaitMs);
        QCOMPARE(pages()->currentIndex(), 0);
        QCOMPARE(connections->size(), 0);
    }

    // A device that answers the connection but not the identification (busy
    // for ever, silent, refusing) is not a connection: the panel stays on its
    // connect page and says once why, naming itself.
    void identificationFails_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("busy") << "busy";
        QTest::newRow("silent") << "silent";
        QTest::newRow("refused") << "refuse";
    }

    void identificationFails()
    {
        QFETCH(QString, how);
        for (uint16_t probe : {8007, 1109, 1001}) {
            fake::Rule rule;
            rule.busy = how == "busy" ? 1000 : 0;
            rule.silent = how == "silent";
            rule.refuse = how == "refuse";
            dev->on_command(probe, rule);
        }
        const int port = dev->port();
        typeAddress(port);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->texts.size(), 1, 60000);
        QCOMPARE(boxes->texts.at(0), QStringLiteral("Device 1: the instrument did not identify itself "
                                                    "(busy, silent or refusing); the connection was closed."));
        QCOMPARE(pages()->currentIndex(), 0);
        QCOMPARE(panel->device()->handle(), -1);
        // Nothing was connected, so no end of a connection is reported.
        QCOMPARE(connections->size(), 0);
    }

    // The chosen connection string is logged with its Bluetooth PIN masked.
    void bluetoothPinNotLogged()
    {
        QCOMPARE(settings_set_bt_pin("7391"), 0);
        ConnectDialog* dialog = panel->findChild<ConnectDialog*>();
        dialog->updateBTTab({{"Finder", "00:11:22:33:44:55"}}, true);
        QTimer::singleShot(0, panel.get(), [dialog] {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kWaitMs);
            child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(1);
            child<QListWidget>(dialog, "listBT")->setCurrentRow(0);
            QTest::mouseClick(child<QPushButton>(dialog, "connectButton"), Qt::LeftButton);
            if (dialog->isVisible())
                dialog->reject();
        });
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        QTest::mouseClick(child<QPushButton>(panel.get(), "btn_connect"), Qt::LeftButton);
        qInstallMessageHandler(previous);
        settings_reload();

        QVERIFY(panel->connectionString().contains("/7391/"));
        QVERIFY(g_logged.filter("BLTH/00:11:22:33:44:55/1/****/").size() == 1);
        QVERIFY(g_logged.filter("7391").isEmpty());
        // No Bluetooth here: the attempt fails and is reported.
        QTRY_COMPARE_WITH_TIMEOUT(boxes->texts, QStringList{"Device connection error!"}, kWaitMs);
        panel->device()->disconnectDevice();
    }

    // Download: refused without a connected device, refused (and the device
    // disconnected) for another family, else the dialog runs.
    void downloadButton_data()
    {
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("box");
        QTest::newRow("M52 device") << "M52" << "";
        QTest::newRow("other family") << "M17" << "Incompatible device!";
        QTest::newRow("not connected") << "" << "Device not connected!";
    }

    void downloadButton()
    {
        QFETCH(QString, persona);
        QFETCH(QString, box);
        if (!persona.isEmpty()) {
            dev = std::make_unique<fake::FakeInstrument>();
            QVERIFY(dev->listen() > 0);
            QVERIFY(dev->use_persona(persona.toStdString()));
            if (persona == "M52") {
                QVERIFY(connectPanel());
            } else {
                // Not an M52: no totals arrive, wait for the status page only.
                connectPanel();
                QTRY_COMPARE_WITH_TIMEOUT(pages()->currentIndex(), 1, kWaitMs);
            }
        }
        bool dialogRan = false;
        QTimer::singleShot(0, panel.get(), [&] {
            auto* dialog = panel->findChild<DownloadDialog*>();
            if (!dialog)
                return;
            QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kWaitMs);
            dialogRan = true;
            dialog->reject();
        });
        QVERIFY(QMetaObject::invokeMethod(panel.get(), "on_btn_download_clicked"));
        if (box.isEmpty()) {
            QVERIFY(dialogRan);
            QVERIFY(boxes->texts.isEmpty());
            QVERIFY(!panel->findChild<DownloadDialog*>()); // destroyed after it closed
        } else {
            QVERIFY(!dialogRan);
            QCOMPARE(boxes->texts, QStringList{box});
        }
        if (persona == "M17")
            QTRY_COMPARE_WITH_TIMEOUT(pages()->currentIndex(), 0, kWaitMs);
    }
};

QTEST_MAIN(TestDevicePanel)
#include "tst_panel.moc"
