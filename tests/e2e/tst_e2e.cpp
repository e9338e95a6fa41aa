// One session with the program, start to finish: connect panel one to an M52
// instrument (the fake one, on loopback) by typed address, watch its readings
// in the panel and the "Actual" grid, measure a depot position, find the
// record in the browser, export the table to CSV, quit, and check what the
// program left in its working directory. Then the ways a session goes wrong:
// the instrument vanishes during a measurement, freezes, refuses to identify
// itself; the database file is damaged; "Add to DBase" with nothing measured.
//
// With SONDREX_SCREENSHOT_DIR set, the test also saves pictures of the
// windows at each stage there (run it under a real X server for the README's
// pictures; the offscreen platform renders the same widgets without fonts
// hinting).
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

#include "ConnectDialog.h"
#include "Depot.h"
#include "DeviceStatusWidget.h"
#include "GraphPanel.h"
#include "MainWindow.h"
#include "SqliteHelper.h"
#include "browser.h"
#include "depot_dialog.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M52Protocol.h"
#include "support_qt/widget_child.h"

namespace {

// The totals and the live spectrum the M52 instrument pushes, byte for byte
// as the fake instrument's M52 persona sends them once after the message mask.
std::vector<uint8_t> totalsPayload()
{
    std::vector<uint8_t> t(50, 0);
    auto put32 = [&t](size_t at, uint32_t v) { std::memcpy(&t[at], &v, 4); };
    const float dose = 85.5f, unit = 1.0f;
    put32(2, 1234);
    put32(14, 7);
    std::memcpy(&t[22], &dose, 4);
    std::memcpy(&t[38], &unit, 4);
    return t;
}

std::vector<uint8_t> spectrumPayload()
{
    const uint32_t n = 1024;
    std::vector<uint8_t> p(126 + 4 * n, 0);
    auto put16 = [&p](size_t at, uint16_t v) { std::memcpy(&p[at], &v, 2); };
    auto put32 = [&p](size_t at, uint32_t v) { std::memcpy(&p[at], &v, 4); };
    auto put64 = [&p](size_t at, uint64_t v) { std::memcpy(&p[at], &v, 8); };
    put16(0, 1);
    put32(2, n);
    put16(6, 650);
    put16(8, 1);
    put64(108, 1000);
    put64(116, 990);
    put16(124, 4660);
    for (uint32_t i = 0; i < n; ++i)
        put32(126 + 4 * i, i % 97);
    return p;
}

fake::Frame frameOf(uint16_t command, std::vector<uint8_t> payload)
{
    fake::Frame frame;
    frame.command = command;
    frame.payload = std::move(payload);
    return frame;
}

// Answers every message box and keeps what it said.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen.append(box->windowTitle() + ": " + box->text());
            box->done(QMessageBox::Ok);
        });
        timer.start();
    }
    QStringList seen;

private:
    QTimer timer;
};

// One step a user takes inside a modal window: when `ready` holds, `act`.
struct Step
{
    const char* what;
    std::function<bool()> ready;
    std::function<void()> act;
};

// Runs `open` (which blocks in a modal window's event loop) while a timer
// takes the steps in order. Every act that may open another modal window
// must queue its click, so the timer stays free to take the next step there.
// Returns the description of the step that never became ready, or nothing.
QString runModal(const std::function<void()>& open, const QList<Step>& steps, int timeoutMs = 60000)
{
    int next = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (next < steps.size() && steps[next].ready()) {
            steps[next].act();
            ++next;
        } else if (clock.elapsed() > timeoutMs) {
            // Give up: close whatever is open so the test can report.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    timer.start();
    open();
    while (next < steps.size() && clock.elapsed() <= timeoutMs)
        QTest::qWait(20);
    return next < steps.size() ? QString::fromLatin1(steps[next].what) : QString();
}

void queueClick(QAbstractButton* button)
{
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

// A fresh working directory for one session, with the measurement settings
// the program reads from it; the previous directory comes back afterwards.
class WorkDir
{
public:
    WorkDir(int measTime, bool autoSave, int averageLength)
    {
        QVERIFY(work.isValid());
        QVERIFY(QDir::setCurrent(work.path()));
        QSettings ini(work.filePath("scale_factor.ini"), QSettings::IniFormat);
        ini.setValue("ScaleFactor", 100);
        ini.setValue("MeasTime", measTime);
        ini.setValue("AutoSave", autoSave);
        ini.setValue("DrAvgLen", averageLength);
        ini.setValue("Dose_THR", 1e9);
    }
    ~WorkDir() { QDir::setCurrent(startDir); }
    QString filePath(const QString& name) const { return work.filePath(name); }
    QString path() const { return work.path(); }

private:
    const QString startDir = QDir::currentPath();
    QTemporaryDir work;
};

// One run of the program against an M52 fake instrument on loopback, in a
// working directory of its own, with every message box answered.
struct Session
{
    Session(int measTime, bool autoSave, int averageLength) : work(measTime, autoSave, averageLength)
    {
        QVERIFY(instrument.use_persona("M52"));
    }
    // The window closes before the instrument stops.
    ~Session()
    {
        window.reset();
        instrument.stop();
    }
    // Starts the instrument (after any rules were set) and opens the window.
    void open()
    {
        port = instrument.listen();
        QVERIFY(port > 0);
        window.reset(new MainWindow);
        window->show();
    }
    QWidget* central() const { return window->centralWidget(); }

    WorkDir work;
    fake::FakeInstrument instrument;
    int port = 0;
    BoxAnswerer boxes;
    std::unique_ptr<MainWindow> window;
};

// The records of the measurement database the program left in `dir`.
int storedRecords(const QString& dir)
{
    int records = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "e2e-count");
        db.setDatabaseName(QDir(dir).filePath("database.sqlite"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec("SELECT COUNT(*) FROM db_upload_data") && query.next())
                records = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("e2e-count");
    return records;
}

QPushButton* positionButton(Depot* depot, const QString& name)
{
    for (QPushButton* button : depot->pushButtons())
        if (button->text() == name)
            return button;
    return nullptr;
}

} // namespace

class ProgramTest : public QObject
{
    Q_OBJECT

private:
    QString shotDir = qEnvironmentVariable("SONDREX_SCREENSHOT_DIR");

    void shoot(QWidget* widget, const char* name)
    {
        if (shotDir.isEmpty())
            return;
        QApplication::processEvents();
        QVERIFY(widget->grab().save(QDir(shotDir).filePath(QString::fromLatin1(name) + ".png")));
    }

    // Types the instrument's loopback address into the connect dialog and
    // presses "Select", as a user does; `picture` names a screenshot of it.
    QList<Step> typeAddress(int port, const char* picture = nullptr)
    {
        return {{"the connect dialog opens",
                 [] { return qobject_cast<ConnectDialog*>(QApplication::activeModalWidget()) != nullptr; },
                 [this, port, picture] {
                     auto* dialog = qobject_cast<ConnectDialog*>(QApplication::activeModalWidget());
                     auto* dialogTabs = child<QTabWidget>(dialog, "tabWidget");
                     dialogTabs->setCurrentWidget(child<QWidget>(dialog, "net_tab"));
                     child<QCheckBox>(dialog, "checkbox_net")->setChecked(true);
                     child<QLineEdit>(dialog, "edit_net")->setText("127.0.0.1");
                     child<QCheckBox>(dialog, "checkbox_port")->setChecked(false);
                     child<QLineEdit>(dialog, "edit_port")->setText(QString::number(port));
                     if (picture)
                         shoot(dialog, picture);
                     queueClick(child<QPushButton>(dialog, "connectButton"));
                 }}};
    }

    // Connects panel one of the window to the instrument on `port` and waits
    // for its first readings in the "Actual" grid.
    void connectPanelOne(MainWindow* window, int port)
    {
        QWidget* central = window->centralWidget();
        child<QTabWidget>(central, "tabWidget")->setCurrentIndex(3);
        auto* panel = child<DeviceStatusWidget>(central, "device1");
        const QString failed =
            runModal([&] { child<QPushButton>(panel, "btn_connect")->click(); }, typeAddress(port));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(central, "lblCpsField")->text(), QString("1234 cps"), 20000);
    }

private slots:
    void initTestCase()
    {
        MainWindow::setApplicationIdentity();
        // Under a desktop session the save dialog could be the desktop's own,
        // which a test cannot fill in.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    void sessionFromConnectToExport()
    {
        // Short depot measurements: three spectra, a window of two readings,
        // readings five times a second. For pictures the instrument keeps a
        // real one's pace (once a second), so the windows look as they do in use.
        const bool realPace = !shotDir.isEmpty();
        const int period = realPace ? 1000 : 200;
        const WorkDir work(3, true, realPace ? 5 : 2);

        fake::FakeInstrument instrument;
        QVERIFY(instrument.use_persona("M52"));
        const int port = instrument.listen();
        QVERIFY(port > 0);

        BoxAnswerer boxes;
        std::unique_ptr<MainWindow> window(new MainWindow);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QWidget* central = window->centralWidget();
        auto* tabs = child<QTabWidget>(central, "tabWidget");
        auto* panel = child<DeviceStatusWidget>(central, "device1");
        QCOMPARE(child<QLabel>(central, "DB_label")->text(), QString("database.sqlite"));
        shoot(window.get(), "main-window-start");

        // --- connect panel one by typed address --------------------------------------
        tabs->setCurrentIndex(3);
        auto* connectButton = child<QPushButton>(panel, "btn_connect");
        QCOMPARE(connectButton->text(), QString("Connect device one"));
        const QList<Step> typed = typeAddress(port, "connect-dialog");
        const QString failed = runModal([&] { connectButton->click(); }, typed);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // Readings in the panel and in column 1 of the "Actual" grid.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(panel, "lineEdit_cps")->text(), QString("1234 cps"), 20000);
        QTRY_COMPARE(child<QLineEdit>(panel, "lineEditSerial")->text(), QString("2001"));
        QTRY_COMPARE(child<QLabel>(central, "lblCpsField")->text(), QString("1234 cps"));
        QCOMPARE(child<QLabel>(central, "lblDoseRateField")->text(), QString("86 nSv/hr"));
        QCOMPARE(child<QLabel>(central, "lblNeField")->text(), QString("7 nps"));
        QCOMPARE(child<QLabel>(central, "lblDev1")->text(), QString("2001"));
        QCOMPARE(window->usedConnections().size(), 1);
        QVERIFY(window->usedConnections().at(0).startsWith("NETW"));
        QTRY_COMPARE(child<GraphPanel>(central, "widget")->plot()->graph(0)->dataCount(), 1024);
        shoot(window.get(), "device-panel");

        // From here the instrument streams as a live one does.
        instrument.start_periodic(frameOf(10005, totalsPayload()), period);
        instrument.start_periodic(frameOf(10002, spectrumPayload()), period);

        // --- measure a depot position --------------------------------------------------
        tabs->setCurrentIndex(1);
        shoot(window.get(), "depot-c");
        tabs->setCurrentIndex(2);
        shoot(window.get(), "main-window");
        auto* depot = child<Depot>(central, "tab_5");
        QCOMPARE(depot->depotName(), QString("HPVA_A"));
        QPushButton* position = positionButton(depot, "A35");
        QVERIFY(position);
        depot_dialog* dialog = depot->dialog();
        QVERIFY(dialog);
        auto* status = child<QLabel>(dialog, "status");
        auto* measureButton = child<QPushButton>(dialog, "pushButton");
        const QString measured = runModal([&] { position->click(); },
            {{"the automatic store after the first window of readings",
              [&] { return dialog->isVisible() && status->text() == "Data saved ..." && measureButton->isEnabled(); },
              [&] { queueClick(measureButton); }},
             {"the end of the measurement",
              [&] { return status->text() == "Measured OK"; },
              [&] {
                  shoot(dialog, "depot-measurement");
                  queueClick(child<QPushButton>(dialog, "pushButton_4"));
              }},
             {"the stored measurement",
              [&] { return status->text() == "Data saved ..."; },
              [&] { queueClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)); }}});
        QVERIFY2(measured.isEmpty(), qPrintable(measured));
        QVERIFY(!dialog->isVisible());
        QVERIFY(position->styleSheet().contains("green"));

        // --- find the record in the browser ----------------------------------------
        tabs->setCurrentIndex(0);
        auto* list = child<browser>(central, "tab_3");
        child<QPushButton>(list, "pushButton")->click();  // "Update"
        auto* table = child<QTableView>(list, "tableView");
        QTRY_COMPARE(table->model()->rowCount(), 2);
        bool found = false;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            found = found || table->model()->index(1, column).data().toString() == "A35";
        QVERIFY2(found, "the position A35 is not listed");
        const QModelIndex row = table->model()->index(1, 1);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(row).center());
        QTRY_COMPARE(child<GraphPanel>(list, "widget")->plot()->graph(0)->dataCount(), 1024);
        shoot(window.get(), "browser");

        // --- export to CSV ---------------------------------------------------------------
        const QString csvPath = work.filePath("export.csv");
        const QString exported = runModal([&] { child<QPushButton>(list, "pushButton_2")->click(); },
            {{"the save dialog",
              [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                  auto* save = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                  // Typed, as a user does: selectFile() waits for the folder
                  // listing, which a real display delivers later.
                  child<QLineEdit>(save, "fileNameEdit")->setText(csvPath);
                  QMetaObject::invokeMethod(save, &QDialog::accept, Qt::QueuedConnection);
              }}});
        QVERIFY2(exported.isEmpty(), qPrintable(exported));
        QTRY_VERIFY(QFile::exists(csvPath));
        QTRY_COMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.at(0).startsWith("Export: "), qPrintable(boxes.seen.at(0)));

        // --- disconnect and connect panel one again ----------------------------------
        tabs->setCurrentIndex(3);
        child<QPushButton>(panel, "btn_disconnectDevice")->click();
        QTRY_COMPARE(child<QLabel>(central, "lblDev1")->text(), QString("Device 1"));
        QCOMPARE(child<QLabel>(central, "lblCpsField")->text(), QString("-"));
        QVERIFY(window->usedConnections().isEmpty());
        const QString again = runModal([&] { connectButton->click(); }, typeAddress(port));
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(central, "lblDev1")->text(), QString("2001"), 20000);
        QTRY_COMPARE(child<QLabel>(central, "lblCpsField")->text(), QString("1234 cps"));
        QCOMPARE(window->usedConnections().size(), 1);

        // --- quit -------------------------------------------------------------------------
        window->measure().measTime = 4;  // as if changed in the settings dialog
        child<QPushButton>(central, "btnQuit")->click();
        QVERIFY(!window->isVisible());
        window.reset();
        instrument.stop();

        // --- what the session left behind -------------------------------------------
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "e2e-check");
            db.setDatabaseName(work.filePath("database.sqlite"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("SELECT depot_name, cast_pos, liveTime, clockTime, spectData FROM db_upload_data "
                               "ORDER BY id"));
            int records = 0;
            while (query.next()) {
                ++records;
                QCOMPARE(query.value(0).toString(), QString("HPVA_A"));
                QCOMPARE(query.value(1).toString(), QString("A35"));
                if (records == 2) {
                    // The measured record: exactly three spectra.
                    QCOMPARE(query.value(2).toLongLong(), 3 * 990LL);
                    QCOMPARE(query.value(3).toLongLong(), 3 * 1000LL);
                    const QList<int> counts = SqliteHelper::blobToSpectrum(query.value(4).toByteArray());
                    QCOMPARE(counts.size(), 1024);
                    QCOMPARE(counts.at(96), 3 * 96);
                    QCOMPARE(counts.at(1023), 3 * (1023 % 97));
                }
            }
            QCOMPARE(records, 2);
            query = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase("e2e-check");

        const QStringList spectra = QDir(work.path()).entryList({"HPVA_AA35*.spc"}, QDir::Files);
        QVERIFY2(!spectra.isEmpty(), "no spectrum file");
        bool measuredFile = false;
        for (const QString& name : spectra) {
            QFile file(work.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            QVERIFY(lines.size() >= 1026);
            if (lines.at(0).toDouble() == 2970 && lines.at(1).toDouble() == 3000) {
                measuredFile = true;
                QCOMPARE(lines.at(2 + 96).toInt(), 3 * 96);
            }
        }
        QVERIFY2(measuredFile, qPrintable(spectra.join(", ")));

        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> csvLines = csv.readAll().trimmed().split('\n');
        QCOMPARE(csvLines.size(), 3);  // header and the two records
        QVERIFY(csvLines.at(1).contains("HPVA_A") && csvLines.at(1).contains("A35"));
        QVERIFY(csvLines.at(2).contains("HPVA_A") && csvLines.at(2).contains("A35"));

        QSettings ini(work.filePath("scale_factor.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("MeasTime").toInt(), 4);
        QCOMPARE(ini.value("DrAvgLen").toInt(), realPace ? 5 : 2);
        QCOMPARE(ini.value("ScaleFactor").toInt(), 100);
    }

    // The instrument vanishes while a position is measured: the measurement
    // stops and says why, nothing of it is stored, the panel returns to its
    // connect page and the "Actual" column empties.
    void instrumentLostDuringMeasurement()
    {
        Session session(50, true, 2);
        session.open();
        fake::FakeInstrument& instrument = session.instrument;
        BoxAnswerer& boxes = session.boxes;
        QWidget* central = session.central();
        connectPanelOne(session.window.get(), session.port);
        instrument.start_periodic(frameOf(10005, totalsPayload()), 200);
        instrument.start_periodic(frameOf(10002, spectrumPayload()), 200);

        child<QTabWidget>(central, "tabWidget")->setCurrentIndex(2);
        auto* depot = child<Depot>(central, "tab_5");
        depot_dialog* dialog = depot->dialog();
        auto* status = child<QLabel>(dialog, "status");
        const QString lost = runModal([&] { positionButton(depot, "A35")->click(); },
            {{"the automatic store after the first window of readings",
              [&] { return dialog->isVisible() && status->text() == "Data saved ..."
                           && child<QPushButton>(dialog, "pushButton")->isEnabled(); },
              [&] { queueClick(child<QPushButton>(dialog, "pushButton")); }},
             {"two spectra measured",
              [&] { return dialog->isMeasuring() && dialog->spectraInSum() >= 2; },
              [&] { instrument.reset_connection(); }},
             {"the measurement stops and says why",
              [&] { return status->text() == "Measurement stopped: instrument connection lost"; },
              [&] { queueClick(child<QPushButton>(dialog, "pushButton_4")); }},
             {"the store is refused",
              [&] { return boxes.seen.size() == 1; },
              [&] { queueClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)); }}});
        QVERIFY2(lost.isEmpty(), qPrintable(lost));
        QVERIFY(!dialog->isMeasuring());
        QVERIFY2(boxes.seen.at(0).contains("connection was lost"), qPrintable(boxes.seen.at(0)));
        QCOMPARE(child<QLabel>(central, "lblCpsField")->text(), QString("-"));
        QCOMPARE(child<QLabel>(central, "lblNeField")->text(), QString("-"));
        QCOMPARE(child<QLabel>(central, "lblDev1")->text(), QString("Device 1"));
        auto* panel = child<DeviceStatusWidget>(central, "device1");
        QCOMPARE(child<QStackedWidget>(panel, "stackedWidget")->currentIndex(), 0);
        session.window.reset();
        // Only the automatic store before the measurement.
        QCOMPARE(storedRecords(session.work.path()), 1);
        QCOMPARE(QDir(session.work.path()).entryList({"*.spc"}, QDir::Files).size(), 1);
    }

    // An instrument that stops sending while its link stays open: its
    // readings give way to "-" in the grid and on its panel, and return by
    // themselves when it sends again.
    void frozenInstrument()
    {
        Session session(3, false, 2);
        session.open();
        fake::FakeInstrument& instrument = session.instrument;
        session.window->setStaleAfter(1000);
        QWidget* central = session.central();
        connectPanelOne(session.window.get(), session.port);
        auto* panel = child<DeviceStatusWidget>(central, "device1");
        auto* gridCps = child<QLabel>(central, "lblCpsField");
        auto* panelCps = child<QLineEdit>(panel, "lineEdit_cps");
        const int totals = instrument.start_periodic(frameOf(10005, totalsPayload()), 200);
        QTest::qWait(1500);
        QCOMPARE(gridCps->text(), QString("1234 cps"));
        QCOMPARE(panelCps->text(), QString("1234 cps"));

        instrument.stop_periodic(totals);  // frozen
        QTRY_COMPARE_WITH_TIMEOUT(gridCps->text(), QString("-"), 5000);
        QCOMPARE(child<QLabel>(central, "lblDoseRateField")->text(), QString("-"));
        QCOMPARE(child<QLabel>(central, "lblNeField")->text(), QString("-"));
        QTRY_COMPARE_WITH_TIMEOUT(panelCps->text(), QString("-"), 5000);
        QCOMPARE(child<QLineEdit>(panel, "lineEdit_doseRate")->text(), QString("-"));
        QCOMPARE(child<QStackedWidget>(panel, "stackedWidget")->currentIndex(), 1);  // still connected

        instrument.start_periodic(frameOf(10005, totalsPayload()), 200);  // back
        QTRY_COMPARE_WITH_TIMEOUT(gridCps->text(), QString("1234 cps"), 5000);
        QCOMPARE(child<QLabel>(central, "lblNeField")->text(), QString("7 nps"));
        QTRY_COMPARE_WITH_TIMEOUT(panelCps->text(), QString("1234 cps"), 5000);
        QVERIFY(session.boxes.seen.isEmpty());
    }

    // An instrument that accepts the link but refuses to identify itself:
    // one box names the panel, which stays on its connect page.
    void identificationRefused()
    {
        Session session(3, false, 2);
        for (uint16_t probe : {8007, 1109, 1001}) {
            fake::Rule refuse;
            refuse.refuse = true;
            session.instrument.on_command(probe, refuse);
        }
        session.open();
        BoxAnswerer& boxes = session.boxes;
        QWidget* central = session.central();
        child<QTabWidget>(central, "tabWidget")->setCurrentIndex(3);
        auto* panel = child<DeviceStatusWidget>(central, "device1");
        const QString failed = runModal([&] { child<QPushButton>(panel, "btn_connect")->click(); },
                                        typeAddress(session.port));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 20000);
        QCOMPARE(boxes.seen.at(0), QString("Error: Device 1: the instrument did not identify itself "
                                           "(busy, silent or refusing); the connection was closed."));
        QTest::qWait(500);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(child<QStackedWidget>(panel, "stackedWidget")->currentIndex(), 0);
        QCOMPARE(child<QLabel>(central, "lblDev1")->text(), QString("Device 1"));
        QVERIFY(session.window->usedConnections().isEmpty());
    }

    // A damaged database file: a click on a position says that the file
    // cannot be used, naming it, instead of doing nothing.
    void corruptDatabase()
    {
        const WorkDir work(3, false, 2);
        {
            QFile file(work.filePath("database.sqlite"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, '\x5a'));
        }
        BoxAnswerer boxes;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot"));
        std::unique_ptr<MainWindow> window(new MainWindow);
        window->show();
        QWidget* central = window->centralWidget();
        QCOMPARE(child<QLabel>(central, "DB_label")->text(), QString("DB not connected"));
        auto* depot = child<Depot>(central, "tab_5");
        depot->radioButtons().front()->click();
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.at(0).startsWith("Error: "), qPrintable(boxes.seen.at(0)));
        QVERIFY2(boxes.seen.at(0).contains(work.filePath("database.sqlite")), qPrintable(boxes.seen.at(0)));
        window.reset();
    }

    // "Add to DBase" in a position opened without an instrument: refused
    // with a box, nothing stored.
    void emptyAddToDBase()
    {
        const WorkDir work(3, false, 2);
        BoxAnswerer boxes;
        std::unique_ptr<MainWindow> window(new MainWindow);
        window->show();
        auto* depot = child<Depot>(window->centralWidget(), "tab_5");
        depot_dialog* dialog = depot->dialog();
        auto* status = child<QLabel>(dialog, "status");
        const QString refused = runModal([&] { depot->radioButtons().front()->click(); },
            {{"the dialog", [&] { return dialog->isVisible(); },
              [&] { queueClick(child<QPushButton>(dialog, "pushButton_4")); }},
             {"the refusal", [&] { return boxes.seen.size() == 1; },
              [&] { queueClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)); }}});
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QVERIFY2(boxes.seen.at(0).startsWith("Error: No spectrum"), qPrintable(boxes.seen.at(0)));
        QVERIFY(status->text() != "Data saved ...");
        window.reset();
        QCOMPARE(storedRecords(work.path()), 0);
        QVERIFY(QDir(work.path()).entryList({"*.spc"}, QDir::Files).isEmpty());
    }
};

QTEST_MAIN(ProgramTest)
#include "tst_e2e.moc"
