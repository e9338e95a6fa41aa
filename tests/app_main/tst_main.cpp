// The start-up and the main window: scale factor, what the window shows at
// start, the reading grid and plot fed by the first device's protocol, the
// list of connections in use, the settings written on closing, and the two
// failures the program survives (no database, no link library).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "Depot.h"
#include "MainWindow.h"
#include "GraphPanel.h"
#include "SettingsDialog.h"
#include "device/M17Protocol.h"
#include "devlink/devlink.h"
#include "protocols/M52Protocol.h"
#include "support_qt/modal_watcher.h"
#include "support_qt/widget_child.h"

namespace {

// The protocol's receivers() is protected; the test counts connections with it.
class CountingM52 : public M52Protocol
{
public:
    // Counts the slots connected to totalData; the signature must match the declared signal
    // exactly, or receivers() finds nothing and returns 0.
    int totalDataReceivers() const
    {
        return receivers(SIGNAL(totalData(std::tr1::shared_ptr<M52_total_data>)));
    }
};

// A start hook that reports failure with -1; the last test installs it so that MainWindow::run()
// meets a link library that does not start.
int failingStart()
{
    return -1;
}

// Builds one total-data record as a device would send it; unit is a float selector that the window
// truncates, as row unit truncated shows.
std::tr1::shared_ptr<M52_total_data> totals(quint32 cps, quint32 nps, float doseRate, float unit)
{
    std::tr1::shared_ptr<M52_total_data> record(new M52_total_data());
    record->set_cps(cps);
    record->set_nps(nps);
    record->set_dose_rate(doseRate);
    record->set_dose_units(unit);
    return record;
}

// Builds a spectrum whose channel i counts base + i % 7, so channel 0 holds base and channel 1023
// holds base + 1, as 1023 = 7 * 146 + 1.
std::tr1::shared_ptr<Spectrum> spectrumOf(int length, int base)
{
    DataType counts(length);
    for (int i = 0; i < length; ++i)
        counts[i] = base + i % 7;
    return std::tr1::shared_ptr<Spectrum>(new Spectrum(counts, 990, 1000, 0, 1, 6.5f));
}

} // namespace

// Drives a real MainWindow in each test slot; init and cleanup give each slot its own empty
// working directory and then restore the old one.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Recreated for every test; its directory is deleted when the pointer is reset.
    std::unique_ptr<QTemporaryDir> workDir;
    // The working directory at start; cleanup switches back to it before resetting workDir, so the
    // temporary directory is no longer the current one when it is removed.
    QString startDir;

    // Writes one key to the settings file that the window reads when it is built; the QSettings
    // object flushes when it goes out of scope, so call this before creating the window.
    void writeIni(const QString& key, const QVariant& value)
    {
        QSettings ini(QDir::currentPath() + "/scale_factor.ini", QSettings::IniFormat);
        ini.setValue(key, value);
    }
    // The window's own widgets; its connect dialog has children of the same names.
    QString text(MainWindow& window, const char* label)
    {
        return child<QLabel>(window.centralWidget(), label)->text();
    }
    // A total-data record of the first instrument, handed out as its device
    // does: to the window's grid and to the first panel, whose stale time
    // clears column 1.
    void firstInstrumentSends(MainWindow& window, std::tr1::shared_ptr<M52_total_data> record)
    {
        // The window slot fills the grid, and invokeMethod reaches the panel slot by name; QVERIFY
        // fails if no such slot takes this argument type, though a failure returns only from this
        // helper.
        window.OnDevTotalData(record);
        QVERIFY(QMetaObject::invokeMethod(child<QWidget>(window.centralWidget(), "device1"), "onDevTotalData",
                                          Q_ARG(std::tr1::shared_ptr<M52_total_data>, record)));
    }

private slots:
    void initTestCase() { startDir = QDir::currentPath(); }

    // Every test runs in a working directory of its own, as the program
    // keeps its database and settings in the working directory.
    void init()
    {
        // Fails the test if no temporary directory can be made or entered.
        workDir.reset(new QTemporaryDir);
        QVERIFY(workDir->isValid());
        QVERIFY(QDir::setCurrent(workDir->path()));
    }
    void cleanup()
    {
        QDir::setCurrent(startDir);
        workDir.reset();
    }

    void scaleFactor_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QByteArray>("environment");
        // Only positive whole percentages are taken, and the environment gets them divided by 100
        // with one decimal (80 gives 0.8); a missing file or key, or any rejected value, gives 100
        // and 1.0.
        QTest::newRow("no file") << QString() << 100 << QByteArray("1.0");
        QTest::newRow("no key") << "[General]\nMeasTime=5\n" << 100 << QByteArray("1.0");
        QTest::newRow("80") << "[General]\nScaleFactor=80\n" << 80 << QByteArray("0.8");
        QTest::newRow("120") << "[General]\nScaleFactor=120\n" << 120 << QByteArray("1.2");
        QTest::newRow("150") << "[General]\nScaleFactor=150\n" << 150 << QByteArray("1.5");
        QTest::newRow("not a number") << "[General]\nScaleFactor=abc\n" << 100 << QByteArray("1.0");
        QTest::newRow("fraction") << "[General]\nScaleFactor=1.5\n" << 100 << QByteArray("1.0");
        QTest::newRow("empty") << "[General]\nScaleFactor=\n" << 100 << QByteArray("1.0");
        QTest::newRow("zero") << "[General]\nScaleFactor=0\n" << 100 << QByteArray("1.0");
        QTest::newRow("negative") << "[General]\nScaleFactor=-50\n" << 100 << QByteArray("1.0");
        QTest::newRow("damaged file") << "\x01\x02[[[=\n\xff" << 100 << QByteArray("1.0");
    }

    void scaleFactor()
    {
        QFETCH(QString, content);
        QFETCH(int, percent);
        QFETCH(QByteArray, environment);
        const QString ini = QDir::currentPath() + "/scale_factor.ini";
        // A null content means no file at all; the empty row is a non-null empty string and writes
        // a file with an empty value.
        if (!content.isNull()) {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // toLatin1 writes each character as one byte, so the damaged row yields bytes that are
            // not valid UTF-8.
            file.write(content.toLatin1());
        }
        QCOMPARE(MainWindow::scaleFactorPercent(ini), percent);
        // Whatever the user had set is replaced.
        qputenv("QT_SCALE_FACTOR", "3.0");
        MainWindow::applyScaleFactor(ini);
        // Even the rows that give 100 must write 1.0, so the 3.0 set above shows that the variable
        // is overwritten and not left alone.
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), environment);
    }

    void identity()
    {
        // Sets the organization, application name, version and the Fusion style; the window title
        // checked below repeats the same version.
        MainWindow::setApplicationIdentity();
        QCOMPARE(QCoreApplication::organizationName(), QString("Kortavel"));
        QCOMPARE(QCoreApplication::applicationName(), QString("Sondrex KV-18"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("1.0.6"));
        QCOMPARE(QApplication::style()->name().toLower(), QString("fusion"));
    }

    void windowAtStart()
    {
        // Building the window opens or creates database.sqlite in the working directory, which
        // init has left empty.
        MainWindow window;
        QCOMPARE(window.windowTitle(), QString("Sondrex Depot v1.0.6"));
        QVERIFY(QFile::exists("database.sqlite"));
        QCOMPARE(text(window, "DB_label"), QString("database.sqlite"));

        // Only Settings and Quit are offered.
        const QStringList visible = {"btnSettings", "btnQuit"};
        // isVisibleTo asks whether the button would show once the window does, because the window
        // itself is never shown here; every button, hidden or not, must carry an icon.
        for (const char* name : {"btnDevice", "btnConnect", "btnDisconnect", "btnShowGps", "btnDownload",
                                 "btnDistance", "btnClearMap", "btnSettings", "btnQuit"}) {
            auto* button = child<QPushButton>(window.centralWidget(), name);
            QCOMPARE(button->isVisibleTo(&window), visible.contains(name));
            QVERIFY2(!button->icon().isNull(), name);
        }

        QCOMPARE(text(window, "lblDev1"), QString("Device 1"));
        QCOMPARE(text(window, "lblDev2"), QString("Device 2"));
        QCOMPARE(text(window, "lblDev3"), QString("Device 3"));
        // The dose-rate and cps fields start as "-", while the neutron fields start empty.
        for (const char* field : {"lblDoseRateField", "lblDoseRateField2", "lblDoseRateField3", "lblCpsField",
                                  "lblCpsField2", "lblCpsField3"})
            QCOMPARE(text(window, field), QString("-"));
        for (const char* field : {"lblNeField", "lblNeField2", "lblNeField3"})
            QCOMPARE(text(window, field), QString());

        auto* info = child<QTabWidget>(window.centralWidget(), "tabInfo");
        // The info tabs hold only the Actual page; the main tabs open on their third page, index
        // 2.
        QCOMPARE(info->count(), 1);
        QCOMPARE(info->tabText(0), QString("Actual"));
        auto* tabs = child<QTabWidget>(window.centralWidget(), "tabWidget");
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(tabs->tabText(2), QString("DEPOT HPVA A"));
        QCOMPARE(tabs->tabText(0), QString("LIST"));
        QCOMPARE(tabs->tabText(1), QString("DEPOT HPVA C"));
        QCOMPARE(tabs->tabText(3), QString("DEVICE STATUS"));
    }

    void iconsResolve()
    {
        MainWindow window;
        // Each of the nine icon names the buttons use must resolve in the Qt resource system under
        // :/icons/.
        for (const char* icon : {"device", "connect", "disconnect", "point", "download", "distance", "clear",
                                 "settings", "quit"})
            QVERIFY2(QFile::exists(QString(":/icons/%1.png").arg(icon)), icon);
    }

    void databaseThatCannotBeOpened()
    {
        // A directory where the database file should be: SQLite cannot open it.
        QVERIFY(QDir().mkdir("database.sqlite"));
        // The test fails unless this exact warning is printed, so the failed open must be logged
        // and not only shown on the label.
        QTest::ignoreMessage(QtWarningMsg, "cannot open database");
        MainWindow window;
        QCOMPARE(text(window, "DB_label"), QString("DB not connected"));
        // The live readings still work.
        std::tr1::shared_ptr<M52Protocol> m52(new M52Protocol);
        // define_protocols takes the M17 and M52 protocols together; the readings in these tests
        // come through the M52 side.
        window.define_protocols(std::tr1::shared_ptr<M17Protocol>(new M17Protocol), m52);
        window.OnDevTotalData(totals(12, 0, 85.5f, 1.0f));
        QCOMPARE(text(window, "lblCpsField"), QString("12 cps"));

        // A position says why it cannot be measured, naming the file, once
        // per click (it once did nothing at all).
        ModalWatcher boxes;
        // The Depot named tab_5: its first push button and its first radio button each try a
        // measurement, and each must raise its own Error box.
        auto* depot = child<Depot>(window.centralWidget(), "tab_5");
        depot->pushButtons().front()->click();
        depot->radioButtons().front()->click();
        QCOMPARE(boxes.titles, QStringList({"Error", "Error"}));
        const QString file = QDir::current().absoluteFilePath("database.sqlite");
        // The message must hold the absolute path of the database file that the directory blocks.
        QVERIFY2(boxes.texts.value(0).contains(file), qPrintable(boxes.texts.value(0)));
        QCOMPARE(boxes.texts.value(1), boxes.texts.value(0));
    }

    // A first instrument that stops sending: column 1 shows "-" after the
    // stale time, and the next record brings the readings back.
    void staleReadings()
    {
        MainWindow window;
        // A stale time of 300, in the same unit that qWait uses below; QTRY_COMPARE then polls,
        // for up to its default five seconds, until column 1 clears.
        window.setStaleAfter(300);
        std::tr1::shared_ptr<M52Protocol> m52(new M52Protocol);
        window.define_protocols(std::tr1::shared_ptr<M17Protocol>(new M17Protocol), m52);
        firstInstrumentSends(window, totals(1234, 7, 85.5f, 1.0f));
        QCOMPARE(text(window, "lblCpsField"), QString("1234 cps"));
        QTRY_COMPARE(text(window, "lblCpsField"), QString("-"));
        QCOMPARE(text(window, "lblDoseRateField"), QString("-"));
        QCOMPARE(text(window, "lblNeField"), QString("-"));
        // A new record after the clear must bring back all three fields, not just the cps.
        firstInstrumentSends(window, totals(12, 3, 85.5f, 1.0f));
        QCOMPARE(text(window, "lblCpsField"), QString("12 cps"));
        QCOMPARE(text(window, "lblDoseRateField"), QString("86 nSv/hr"));
        QCOMPARE(text(window, "lblNeField"), QString("3 nps"));
        // Records that keep coming keep the readings.
        for (int i = 0; i < 4; ++i) {
            // Four waits of 150 add up to 600, twice the stale time, so the readings stay only
            // because each record starts the stale time anew.
            QTest::qWait(150);
            firstInstrumentSends(window, totals(12, 3, 85.5f, 1.0f));
            QCOMPARE(text(window, "lblCpsField"), QString("12 cps"));
        }
    }

    // The three device columns of the "Actual" grid keep one width: an
    // empty serial once shrank its column to a sliver, and every new header
    // or reading moved the column borders.
    void readingColumnsStayEqual()
    {
        MainWindow window;
        // The window is shown and exposed at a fixed size, so the layout has really given out
        // widths before they are read.
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto widths = [&] {
            QList<int> w;
            for (const char* header : {"lblDev1", "lblDev2", "lblDev3"})
                w << child<QLabel>(window.centralWidget(), header)->width();
            return w;
        };
        const QList<int> atStart = widths();
        QVERIFY(atStart.at(0) > 20);
        // Panel 1 gets serial 2001 and panel 3 an empty serial, and then very large readings
        // arrive; none of these may move the column borders.
        window.deviceConnection("NETW/127.0.0.1/4444", true, "2001", 1);
        window.deviceConnection("NETW/127.0.0.1/4445", true, QString(), 3);
        window.OnDevTotalData(totals(1500000, 123456, 2.5e6f, 1.0f));
        QApplication::processEvents();
        const QList<int> connected = widths();
        QCOMPARE(connected, atStart);
        QCOMPARE(connected.at(1), connected.at(0));
        // Columns 1 and 2 must match exactly, while column 3 may differ from column 1 by one
        // pixel.
        QVERIFY(qAbs(connected.at(2) - connected.at(0)) <= 1);
    }

    void readingGrid_data()
    {
        QTest::addColumn<quint32>("cps");
        QTest::addColumn<quint32>("nps");
        QTest::addColumn<float>("doseRate");
        QTest::addColumn<float>("unit");
        QTest::addColumn<QString>("doseText");
        QTest::addColumn<QString>("cpsText");
        QTest::addColumn<QString>("npsText");
        // The dose rate is shown rounded (85.5 nSv/hr prints as 86) and scaled as in formatDose,
        // so 2500 gives 2.5 µSv/hr.
        QTest::newRow("nSv") << 1234u << 7u << 85.5f << 1.0f << "86 nSv/hr" << "1234 cps" << "7 nps";
        QTest::newRow("zero neutrons") << 12u << 0u << 85.5f << 1.0f << "86 nSv/hr" << "12 cps" << "0 nps";
        // A million cps is expected in exponent form, as 1e+06.
        QTest::newRow("million cps") << 1000000u << 3u << 2500.0f << 1.0f << "2.5 µSv/hr" << "1e+06 cps"
                                     << "3 nps";
        // A unit of 1.9 selects sievert, like 1.0: the float is cut to 1, not rounded to 2, which
        // would select roentgen.
        QTest::newRow("unit truncated") << 1u << 1u << 85.5f << 1.9f << "86 nSv/hr" << "1 cps" << "1 nps";
    }

    void readingGrid()
    {
        QFETCH(quint32, cps);
        QFETCH(quint32, nps);
        QFETCH(float, doseRate);
        QFETCH(float, unit);
        QFETCH(QString, doseText);
        QFETCH(QString, cpsText);
        QFETCH(QString, npsText);
        MainWindow window;
        std::tr1::shared_ptr<M52Protocol> m52(new M52Protocol);
        window.define_protocols(std::tr1::shared_ptr<M17Protocol>(new M17Protocol), m52);
        // Readings reach the window queued, as they do from a device.
        emit m52->totalData(totals(cps, nps, doseRate, unit));
        QTRY_COMPARE(text(window, "lblCpsField"), cpsText);
        QCOMPARE(text(window, "lblDoseRateField"), doseText);
        QCOMPARE(text(window, "lblNeField"), npsText);
        // Columns 2 and 3 never receive readings.
        QCOMPARE(text(window, "lblCpsField2"), QString("-"));
        QCOMPARE(text(window, "lblDoseRateField3"), QString("-"));
    }

    void handingOverAgainConnectsOnce()
    {
        MainWindow window;
        std::tr1::shared_ptr<CountingM52> m52(new CountingM52);
        std::tr1::shared_ptr<M17Protocol> m17(new M17Protocol);
        window.define_protocols(m17, m52);
        // At least one, since other objects in the window may also connect; what matters is that
        // the count does not grow when the same protocol is handed over again.
        const int once = m52->totalDataReceivers();
        QVERIFY(once >= 1);
        window.define_protocols(m17, m52);
        window.define_protocols(m17, m52);
        QCOMPARE(m52->totalDataReceivers(), once);
        // spectrometerProtocol hands back the very object passed in, compared by raw pointer
        // through the base class.
        QCOMPARE(window.spectrometerProtocol().get(), static_cast<M52Protocol*>(m52.get()));
    }

    void spectrumPlot()
    {
        MainWindow window;
        std::tr1::shared_ptr<M52Protocol> m52(new M52Protocol);
        window.define_protocols(std::tr1::shared_ptr<M17Protocol>(new M17Protocol), m52);
        // The first graph of the plot inside the GraphPanel named widget, which the spectrum slot
        // fills.
        QCPGraph* graph = child<GraphPanel>(window.centralWidget(), "widget")->plot()->graph(0);

        // 1024 channels plot as keys 0 to 1023 with the counts as values, so the last point is 10
        // + 1023 % 7 = 11.
        window.OnDevSpectrumData(spectrumOf(1024, 10));
        QCOMPARE(graph->dataCount(), 1024);
        QCOMPARE(graph->data()->at(0)->value, 10.0);
        QCOMPARE(graph->data()->at(1023)->key, 1023.0);
        QCOMPARE(graph->data()->at(1023)->value, 10.0 + 1023 % 7);

        // Other lengths leave the plot as it was.
        window.OnDevSpectrumData(spectrumOf(4096, 500));
        window.OnDevSpectrumData(spectrumOf(512, 500));
        // A null pointer is ignored like the wrong lengths, leaving the first spectrum in place.
        window.OnDevSpectrumData(std::tr1::shared_ptr<Spectrum>());
        QCOMPARE(graph->dataCount(), 1024);
        QCOMPARE(graph->data()->at(0)->value, 10.0);
    }

    void connectionsInUse()
    {
        MainWindow window;
        // A connect with a serial shows that serial as the header of its column.
        window.deviceConnection("NETW/127.0.0.1/4444", true, "0001", 1);
        QCOMPARE(text(window, "lblDev1"), QString("0001"));
        // The same string connected for a second panel is kept twice, once for each connect.
        window.deviceConnection("NETW/127.0.0.1/4444", true, "0001", 2);
        QCOMPARE(window.usedConnections(), QStringList({"NETW/127.0.0.1/4444", "NETW/127.0.0.1/4444"}));

        // One disconnect removes one entry and resets that column.
        window.OnDevTotalData(totals(5, 1, 85.5f, 1.0f));
        window.deviceConnection("NETW/127.0.0.1/4444", false, QString(), 1);
        QCOMPARE(window.usedConnections(), QStringList({"NETW/127.0.0.1/4444"}));
        QCOMPARE(text(window, "lblDev1"), QString("Device 1"));
        QCOMPARE(text(window, "lblDoseRateField"), QString("-"));
        QCOMPARE(text(window, "lblCpsField"), QString("-"));
        QCOMPARE(text(window, "lblNeField"), QString("-"));  // it kept "1 nps" once

        // A disconnect of a string not in the list still resets its column.
        window.deviceConnection("USBS/unknown", false, QString(), 2);
        QCOMPARE(window.usedConnections(), QStringList({"NETW/127.0.0.1/4444"}));
        QCOMPARE(text(window, "lblDev2"), QString("Device 2"));

        // A panel number outside 1 to 3 changes no label but the list.
        window.deviceConnection("BLTH/00:11:22:33:44:55/1234", true, "9999", 4);
        // The entry is added to the list even though no column shows it.
        QCOMPARE(window.usedConnections().size(), 2);
        for (const char* header : {"lblDev1", "lblDev2", "lblDev3"})
            QVERIFY(text(window, header) != "9999");
    }

    void settingsButtonRunsTheSettingsDialog()
    {
        MainWindow window;
        window.show();
        QString seen;
        // The settings dialog runs modally inside click(), so this timer fires while it is open;
        // it records the title, checks the parent and rejects the dialog, which ends the modal
        // loop.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget())) {
                seen = dialog->windowTitle();
                // A failing QCOMPARE here returns only from the lambda.
                QCOMPARE(dialog->parentWidget(), &window);
                dialog->reject();
            }
        });
        poll.start();
        child<QPushButton>(window.centralWidget(), "btnSettings")->click();
        QCOMPARE(seen, QString("Settings"));
        // Once the dialog is rejected, no SettingsDialog may remain as a child of the window.
        QVERIFY(window.findChildren<SettingsDialog*>().isEmpty());
    }

    void closingSavesSettings()
    {
        // Written before the window exists, since its constructor reads them; MeasTime must come
        // back as 9.
        writeIni("ScaleFactor", 120);
        writeIni("MeasTime", 9);
        {
            // Scoped so that the window is destroyed before the file is read back.
            MainWindow window;
            QCOMPARE(window.measure().measTime, 9);
            window.measure().measTime = 17;
            window.measure().doseThreshold = 75.5;
            window.show();
            // Quit closes the window, and closing writes the measurement settings; the scale
            // factor, which the window did not change, must survive that write.
            child<QPushButton>(window.centralWidget(), "btnQuit")->click();
            QVERIFY(!window.isVisible());
        }
        QSettings ini(QDir::currentPath() + "/scale_factor.ini", QSettings::IniFormat);
        QCOMPARE(ini.value("MeasTime").toInt(), 17);
        // doseThreshold is stored under the key Dose_THR.
        QCOMPARE(ini.value("Dose_THR").toDouble(), 75.5);
        QCOMPARE(ini.value("ScaleFactor").toInt(), 120);
    }

    void settingsThatCannotBeSavedAreReported()
    {
        // A directory in place of the settings file.
        QVERIFY(QDir().mkdir("scale_factor.ini"));
        // Its titles and texts lists record the message boxes shown while it lives.
        ModalWatcher boxes;
        MainWindow window;
        window.show();
        // Closing tries to write the settings; the write fails, one Error box names the file, and
        // the window closes anyway.
        window.close();
        QTRY_COMPARE(boxes.titles, QStringList({"Error"}));
        QVERIFY(boxes.texts.value(0).contains("scale_factor.ini"));
        QVERIFY(!window.isVisible());
    }

    void linkLibraryThatDoesNotStart()
    {
        ModalWatcher boxes;
        // The hook replaces the link library start for run(), and it is cleared right after so
        // that no later code meets a failing start.
        device_lib_set_start_hook(failingStart);
        const int code = MainWindow::run();
        device_lib_set_start_hook(nullptr);
        // run() reports the failed start with exit code 1 and one Error box.
        QCOMPARE(code, 1);
        QCOMPARE(boxes.titles, QStringList({"Error"}));
        QCOMPARE(boxes.texts, QStringList({"MXX initialization failed!"}));
        // No MainWindow may exist as a top-level window once the library has failed to start.
        QVERIFY(QApplication::topLevelWidgets().isEmpty()
                || std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                                [](QWidget* w) { return qobject_cast<MainWindow*>(w) != nullptr; }));
    }
};

// QTEST_MAIN builds a full QApplication, which these widget tests need.
QTEST_MAIN(MainWindowTest)
#include "tst_main.moc"
