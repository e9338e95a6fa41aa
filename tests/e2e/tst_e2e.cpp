// One session with the program, start to finish: connect panel one to an M52
// instrument (the fake one, on loopback) by typed address, watch its readings
// in the panel and the "Actual" grid, measure a depot position, find the
// record in the browser, export the table to CSV, quit, and check what the
// program left in its working directory.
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
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        auto restoreDir = qScopeGuard([&] { QDir::setCurrent(startDir); });
        // Short depot measurements: three spectra, a window of two readings,
        // readings five times a second. For pictures the instrument keeps a
        // real one's pace (once a second), so the windows look as they do in use.
        const bool realPace = !shotDir.isEmpty();
        const int period = realPace ? 1000 : 200;
        {
            QSettings ini(work.filePath("scale_factor.ini"), QSettings::IniFormat);
            ini.setValue("ScaleFactor", 100);
            ini.setValue("MeasTime", 3);
            ini.setValue("AutoSave", true);
            ini.setValue("DrAvgLen", realPace ? 5 : 2);
            ini.setValue("Dose_THR", 1e9);
        }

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
        const QList<Step> typeAddress = {{"the connect dialog opens",
              [] { return qobject_cast<ConnectDialog*>(QApplication::activeModalWidget()) != nullptr; },
              [this, port] {
                  auto* dialog = qobject_cast<ConnectDialog*>(QApplication::activeModalWidget());
                  auto* dialogTabs = child<QTabWidget>(dialog, "tabWidget");
                  dialogTabs->setCurrentWidget(child<QWidget>(dialog, "net_tab"));
                  child<QCheckBox>(dialog, "checkbox_net")->setChecked(true);
                  child<QLineEdit>(dialog, "edit_net")->setText("127.0.0.1");
                  child<QCheckBox>(dialog, "checkbox_port")->setChecked(false);
                  child<QLineEdit>(dialog, "edit_port")->setText(QString::number(port));
                  shoot(dialog, "connect-dialog");
                  queueClick(child<QPushButton>(dialog, "connectButton"));
              }}};
        const QString failed = runModal([&] { connectButton->click(); }, typeAddress);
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
        QPushButton* position = nullptr;
        for (QPushButton* button : depot->pushButtons())
            if (button->text() == "A35")
                position = button;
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
        const QString again = runModal([&] { connectButton->click(); }, typeAddress);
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
};

QTEST_MAIN(ProgramTest)
#include "tst_e2e.moc"
