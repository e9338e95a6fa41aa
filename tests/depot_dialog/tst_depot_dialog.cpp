// The depot measurement dialog fed with total records and spectra as the M52 protocol
// delivers them: the dose-rate window and its automatic store, timed measurements that end
// by count or dose, the store into the database and the spectrum file (also when the
// database refuses it), channel saturation, file names, and the file slots with their
// dialogs. Runs in a temporary working directory, where the automatic files land.
#include <QtTest>
#include <sys/resource.h>
#include <unistd.h>
#include <new>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <limits>

#include "Measure.h"
#include "SqliteHelper.h"
#include "depot_dialog.h"
#include "spectrum_file.h"

namespace {

// Builds a total-data record as the instrument delivers it, with the given dose rate, nps and
// dose-unit value (1.0 by default); the dialog's neutronSum adds up the nps values.
std::tr1::shared_ptr<M52_total_data> total(float rate, quint32 nps = 0, float unit = 1.0f)
{
    std::tr1::shared_ptr<M52_total_data> t(new M52_total_data);
    t->set_dose_rate(rate);
    t->set_nps(nps);
    t->set_dose_units(unit);
    return t;
}

// Builds a 1024- or other-channel spectrum whose channel i holds count(i). Live 990 and clock 1000
// by default give the 1 % dead time several tests expect: (1000-990)/1000.
std::tr1::shared_ptr<Spectrum> spectrum(int channels, std::function<quint32(int)> count,
                                        qulonglong live = 990, qulonglong clock = 1000)
{
    DataType data(channels);
    for (int i = 0; i < channels; ++i)
        data[i] = count(i);
    std::tr1::shared_ptr<Spectrum> s(new Spectrum(data, live, clock, 0, 1, 6.5f));
    s->setSpectrumType(1);
    return s;
}

// Sums in qint64, since 1024 channels of quint32 can exceed 32 bits.
qint64 channelSum(const std::tr1::shared_ptr<Spectrum>& s)
{
    qint64 sum = 0;
    for (quint32 c : s->data())
        sum += c;
    return sum;
}

// Finds a label by object name; a missing label yields a text that names it, so the comparison
// fails with a readable message instead of a null dereference.
QString labelText(QWidget* w, const char* name)
{
    auto* label = w->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

// Returns null if no button has that name; tests use it only for buttons of the dialog's form.
QPushButton* button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Answers every message box that opens while it lives: records title and text, runs the
// hook (while the box's event loop runs) and presses the given button.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : answer(answer)
    {
        // Fires every 10 ms; a message box's exec runs the event loop, so the timer also fires
        // while a box is open.
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        timer.start();
    }
    QStringList titles;
    QStringList texts;
    std::function<void()> whileOpen;
    QMessageBox::StandardButton answer;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box stays the active modal widget until the click is processed, so the property keeps
        // it from being recorded or answered twice.
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        titles << box->windowTitle();
        texts << box->text();
        // The hook runs inside the box's event loop, which lets a test feed data while an error
        // box is still waiting.
        if (whileOpen)
            whileOpen();
        QAbstractButton* b = box->button(answer);
        // If the box lacks the requested button, its first button is pressed so no box can block
        // the test.
        if (!b)
            b = box->buttons().value(0);
        b->click();
    }
    QTimer timer;
};

} // namespace

class TestDepotDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void averageWindow_data();
    void averageWindow();
    void autoStoreDoesNotReenter();
    void mistypedAverageLengthStillOpens();
    void manualStoreAfterRestartIsFinite();
    void measurementEndsByCount();
    void measurementEndsByDose();
    void measurementGoesOnAfterReopening();
    void otherSpectraAndHiddenDialogIgnored();
    void storeWritesRowAndFile();
    void storeRefusedWhileMeasuring();
    void emptyStoreRefused_data();
    void emptyStoreRefused();
    void instrumentLostStopsMeasurement();
    void failedInsertStillWritesFile();
    void channelsSaturate();
    void fileNames_data();
    void fileNames();
    void saveAndLoadRoundTrip();
    void chosenNameGetsExtensionAndRecheck();
    void fileDialogs();
    void unreadableFileChangesNothing();
    void fileCounts_data();
    void fileCounts();
    void unwritableFileIsReported();

private:
    QStringList spcFiles() const;
    int rowCount();
    QSqlQuery lastRow();

    // One directory for the whole run; initTestCase makes it the working directory, where the
    // dialog writes its automatic files.
    QTemporaryDir work;
    // Settings the dialogs get by pointer; init resets every field the tests change.
    Measure settings;
    // Helper on connection "W0" that tests hand to the dialog with setSqlHelper; remade for each
    // test.
    std::tr1::shared_ptr<SqliteHelper> db;
    // Dialog under test, made by each test and deleted in cleanup.
    depot_dialog* dialog = nullptr;
};

void TestDepotDialog::initTestCase()
{
    QVERIFY(work.isValid());
    QVERIFY(QDir::setCurrent(work.path()));
}

void TestDepotDialog::init()
{
    QDir dir(work.path());
    // Every file left by the previous test is removed, the database file too, so each test starts
    // with no spectrum files and an empty, newly created database.
    for (const QString& f : dir.entryList(QDir::Files))
        dir.remove(f);
    settings.measTime = 3;
    settings.autoSave = false;
    settings.drAvgLen = 3;
    // So high that no measurement ends by dose unless a test lowers it.
    settings.doseThreshold = 1e9;
    // The helper is made only after the old files are gone, so initDatabase creates a new file
    // with an empty table.
    db.reset(new SqliteHelper(QStringLiteral("W0")));
    QVERIFY(db->initDatabase(work.filePath(QStringLiteral("database.sqlite"))));
}

void TestDepotDialog::cleanup()
{
    // The dialog goes before the helper it shares, so the helper is not released while the dialog
    // can still reach it.
    delete dialog;
    dialog = nullptr;
    db.reset();
}

QStringList TestDepotDialog::spcFiles() const
{
    // Sorted by name so lists of file names compare the same on every run.
    return QDir(work.path()).entryList({QStringLiteral("*.spc")}, QDir::Files, QDir::Name);
}

int TestDepotDialog::rowCount()
{
    QSqlQuery q(*db->database());
    // -1 tells a failed query apart from an empty table.
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM db_upload_data")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

QSqlQuery TestDepotDialog::lastRow()
{
    QSqlQuery q(*db->database());
    // Column indexes used by the tests: 0 depot, 1 cast, 2 point, 3 neutron, 4 dose rate, 5 units,
    // 6 live, 7 clock, 8 spectrum blob, 9 serial, 10 fwhm. The highest id is the row stored last.
    q.exec(QStringLiteral("SELECT depot_name, cast_pos, point_pos, neutron, doseRate, doseRateUnits, "
                          "liveTime, clockTime, spectData, serial, fwhmCs137 FROM db_upload_data "
                          "ORDER BY id DESC LIMIT 1"));
    // Already positioned on the row, so callers read values directly.
    q.next();
    return q;
}

void TestDepotDialog::averageWindow_data()
{
    QTest::addColumn<bool>("autoSave");
    QTest::newRow("auto_save") << true;
    QTest::newRow("no_auto_save") << false;
}

// L = 3, dose rates 10, 20, ..., 80: the averages over the first slots of the rings, the
// window restarting on records 4 and 8; with Auto Save record 4 stores once.
void TestDepotDialog::averageWindow()
{
    QFETCH(bool, autoSave);
    settings.autoSave = autoSave;
    dialog = new depot_dialog(&settings);
    dialog->setSqlHelper(db);
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_C C17"));
    dialog->show();
    // With no record yet the Measure button is expected to be disabled; with Auto Save it is
    // enabled by the automatic store at record 4.
    QVERIFY(!button(dialog, "pushButton")->isEnabled());
    // The spectrum comes first, since the automatic store waits until a spectrum has arrived.
    dialog->onSpectrumData(spectrum(1024, [](int i) { return quint32(i % 5); }));

    // Expected values after each record, index i being record i+1; the zeros belong to the records
    // that restart the window.
    const double averages[] = {10, 15, 20, 0, 40, 45, 60, 0};
    const int neutronSums[] = {1, 3, 6, 0, 4, 9, 18, 0};
    for (int i = 0; i < 8; ++i) {
        // Record i+1 carries dose rate 10×(i+1) and nps i+1.
        dialog->OnDevTotalData(total(10.0f * (i + 1), quint32(i + 1)));
        QCOMPARE(dialog->doseRateAverage(), averages[i]);
        QCOMPARE(dialog->neutronSum(), neutronSums[i]);
        if (i == 3) {
            // Record 4 restarts the window; with Auto Save that is when the previous window is
            // stored, without it no row appears.
            QCOMPARE(rowCount(), autoSave ? 1 : 0);
            QCOMPARE(button(dialog, "pushButton")->isEnabled(), autoSave);
        }
    }
    QCOMPARE(rowCount(), autoSave ? 1 : 0);
    QCOMPARE(spcFiles().size(), autoSave ? 1 : 0);
    // The rate label shows the last record, 80; the average shows 0.0 because record 8 has just
    // restarted the window.
    QCOMPARE(labelText(dialog, "d_rate"), QStringLiteral("Dose Rate: 80 nSv/hr"));
    QCOMPARE(labelText(dialog, "d_rate_avg"), QStringLiteral("DR Average: 0.0 nSv/hr"));
    if (autoSave) {
        // The window of records 1 to 3.
        QSqlQuery row = lastRow();
        // 20 = (10+20+30)/3 and 6 = 1+2+3 from records 1 to 3; units 1 come from total's default.
        QCOMPARE(row.value(4).toFloat(), 20.0f);
        QCOMPARE(row.value(3).toInt(), 6);
        QCOMPARE(row.value(5).toInt(), 1);
        QCOMPARE(labelText(dialog, "status"), QStringLiteral("Data saved ..."));
    }
}

// The automatic store's error box runs an event loop; records that restart the window
// again meanwhile do not start a second store.
void TestDepotDialog::autoStoreDoesNotReenter()
{
    settings.autoSave = true;
    // With a window length of 1, the second record already restarts the window and starts the
    // automatic store.
    settings.drAvgLen = 1;
    dialog = new depot_dialog(&settings);
    // A helper that was never opened, so the store fails and shows an Error box, while the
    // spectrum file is still written.
    dialog->setSqlHelper(std::tr1::shared_ptr<SqliteHelper>(new SqliteHelper(QStringLiteral("never"))));
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_A A1"));
    dialog->show();
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));

    BoxAnswerer boxes;
    // Six more records, each able to restart the window, arrive while the error box is open.
    boxes.whileOpen = [this] {
        for (int i = 0; i < 6; ++i)
            dialog->OnDevTotalData(total(5.0f));
    };
    dialog->OnDevTotalData(total(5.0f));
    dialog->OnDevTotalData(total(5.0f)); // restarts the window: the one automatic store
    // One Error box and one file show that no second store began inside the first.
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
    QCOMPARE(spcFiles().size(), 1);
    // The Measure button is enabled after the automatic store, even though it failed.
    QVERIFY(button(dialog, "pushButton")->isEnabled());
}

// The settings dialog takes any length for the averaging window; a mistyped
// one (2147483647) made the dialog reserve 24 GB for its rings, and opening a
// position ended the program. The address space is limited here so that the
// fault shows as a failed allocation, not as a machine out of memory.
void TestDepotDialog::mistypedAverageLengthStillOpens()
{
    settings.drAvgLen = std::numeric_limits<int>::max();
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_AS, &old) == 0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    QVERIFY(statm.open(QIODevice::ReadOnly));
    // The first field of /proc/self/statm is the program's total size in pages; times the page
    // size it gives the address space in use.
    const rlim_t inUse = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
    rlimit limited = old;
    // Allows 2 GiB (2 << 30) above current use; a finite existing limit lower than that is kept
    // instead.
    limited.rlim_cur = inUse + (rlim_t(2) << 30);
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < limited.rlim_cur)
        limited.rlim_cur = old.rlim_cur;
    QVERIFY(setrlimit(RLIMIT_AS, &limited) == 0);

    bool allocationFailed = false;
    double average = -1;
    // A failed allocation surfaces as std::bad_alloc, caught here so the limit is restored before
    // any check runs.
    try {
        dialog = new depot_dialog(&settings);
        dialog->setSqlHelper(db);
        emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_C C17"));
        dialog->show();
        for (int i = 0; i < 3; ++i)
            dialog->OnDevTotalData(total(10.0f * (i + 1), quint32(i + 1)));
        average = dialog->doseRateAverage();
    } catch (const std::bad_alloc&) {
        allocationFailed = true;
    }
    // Restored before the QVERIFYs, because a failing check returns at once and would leave the
    // process limited.
    QVERIFY(setrlimit(RLIMIT_AS, &old) == 0);
    QVERIFY(!allocationFailed);
    // The same three records as in averageWindow: average 20 and neutron sum 6.
    QCOMPARE(average, 20.0);
    QCOMPARE(dialog->neutronSum(), 6);
}

void TestDepotDialog::manualStoreAfterRestartIsFinite()
{
    // With a window length of 2 the third record restarts the window.
    settings.drAvgLen = 2;
    dialog = new depot_dialog(&settings);
    dialog->setSqlHelper(db);
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_C C1"));
    dialog->show();
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));
    for (int i = 0; i < 3; ++i)
        dialog->OnDevTotalData(total(100.0f, 4));
    // Right after a restart the window is empty, and the average must still be a finite number.
    QVERIFY(std::isfinite(dialog->doseRateAverage()));
    dialog->add_to_SQL();
    QCOMPARE(rowCount(), 1);
    const QVariant stored = lastRow().value(4);
    QVERIFY(!stored.isNull());
    // The stored dose rate must be a real value, reading "0", not NULL.
    QCOMPARE(stored.toString(), QStringLiteral("0"));
}

void TestDepotDialog::measurementEndsByCount()
{
    dialog = new depot_dialog(&settings);
    dialog->setSqlHelper(db);
    dialog->show();
    // The first call starts a measurement, the second stops it.
    dialog->measure();
    QVERIFY(dialog->isMeasuring());
    QCOMPARE(button(dialog, "pushButton")->text(), QStringLiteral("Measure OFF"));
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Measuring ..."));

    qint64 expected = 0;
    // Each spectrum counts as one second of the 3 s measurement, so the label counts down 2, 1, 0.
    const QString remaining[] = {QStringLiteral("Meas Time: 2 s / 3 s"),
                                 QStringLiteral("Meas Time: 1 s / 3 s"),
                                 QStringLiteral("Meas Time: 0 s / 3 s")};
    for (int k = 0; k < 3; ++k) {
        QVERIFY(dialog->isMeasuring());
        // The spectra differ by k, so the sum checks real addition and not one spectrum counted
        // three times.
        auto s = spectrum(1024, [k](int i) { return quint32(i % 7 + k); });
        expected += channelSum(s);
        dialog->onSpectrumData(s);
        QCOMPARE(labelText(dialog, "measTime"), remaining[k]);
    }
    // The third spectrum ends the measurement by count.
    QVERIFY(!dialog->isMeasuring());
    QCOMPARE(button(dialog, "pushButton")->text(), QStringLiteral("Measure ON"));
    QVERIFY(button(dialog, "pushButton_2")->isEnabled());
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Measured OK"));
    QCOMPARE(dialog->totalCount(), expected);
    QCOMPARE(labelText(dialog, "cntsL"), QStringLiteral("Total: %1 ").arg(expected));
    // 1 % = (3000-2970)/3000 over the summed times.
    QCOMPARE(labelText(dialog, "deadtimeL"), QStringLiteral("Dead Time: 1 %"));
    // 3 spectra × 990 live and × 1000 clock.
    QCOMPARE(dialog->liveTimeSum(), 3 * 990.0);
    QCOMPARE(dialog->clockTimeSum(), 3 * 1000.0);
}

// 36000 per hour adds 10 a record: five records reach 50 (not over), the sixth 60, and
// the end is tested on the next spectrum.
void TestDepotDialog::measurementEndsByDose()
{
    settings.measTime = 100;
    settings.doseThreshold = 50;
    dialog = new depot_dialog(&settings);
    dialog->show();
    dialog->measure();
    for (int i = 0; i < 5; ++i)
        dialog->OnDevTotalData(total(36000.0f));
    QCOMPARE(dialog->accumulatedDose(), 50.0);
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));
    // 50 is not above the threshold, so the measurement goes on after this spectrum.
    QVERIFY(dialog->isMeasuring());
    dialog->OnDevTotalData(total(36000.0f));
    QCOMPARE(dialog->accumulatedDose(), 60.0);
    // Passing the threshold does not stop the measurement at once; the check happens on the next
    // spectrum.
    QVERIFY(dialog->isMeasuring());
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));
    QVERIFY(!dialog->isMeasuring());
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Measured OK"));
    // 98 = 100 seconds minus the 2 spectra received.
    QCOMPARE(dialog->remainingSpectra(), 98);
    // 2 spectra × 1024 channels × 1 count.
    QCOMPARE(dialog->totalCount(), qint64(2048));
}

// Closed during a measurement and opened for the next position: still measuring, with
// the count, sums and dose restarted; the clock label ticks while shown.
void TestDepotDialog::measurementGoesOnAfterReopening()
{
    dialog = new depot_dialog(&settings);
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_C C1"));
    dialog->show();
    dialog->measure();
    dialog->OnDevTotalData(total(36000.0f));
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));
    // One of the three spectra received.
    QCOMPARE(dialog->remainingSpectra(), 2);
    dialog->hide();
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_C C2"));
    dialog->show();
    QVERIFY(dialog->isMeasuring());
    // Reopening restores the full 3 remaining and clears the sum and the dose, while the
    // measurement goes on.
    QCOMPARE(dialog->remainingSpectra(), 3);
    QCOMPARE(dialog->totalCount(), qint64(0));
    QCOMPARE(dialog->accumulatedDose(), 0.0);
    QCOMPARE(button(dialog, "pushButton")->text(), QStringLiteral("Measure OFF"));
    const QRegularExpression clock(
        QStringLiteral("^\\d\\d - \\d\\d - \\d{4}   \\d\\d : \\d\\d : \\d\\d$"));
    // The label must read two digits, two digits, four digits separated by dashes, then three
    // pairs of digits separated by colons; QTRY waits up to 5 s for the clock to tick.
    QTRY_VERIFY_WITH_TIMEOUT(clock.match(labelText(dialog, "Date_Time")).hasMatch(), 5000);
}

void TestDepotDialog::otherSpectraAndHiddenDialogIgnored()
{
    dialog = new depot_dialog(&settings);
    // The dialog is not shown yet, so both the spectrum and the record are ignored.
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));
    dialog->OnDevTotalData(total(10.0f, 3));
    QCOMPARE(dialog->totalCount(), qint64(0));
    QCOMPARE(dialog->neutronSum(), 0);

    dialog->show();
    // A 512-channel spectrum is ignored: no sum and no dead time.
    dialog->onSpectrumData(spectrum(512, [](int) { return 5u; }, 10, 100));
    QCOMPARE(dialog->totalCount(), qint64(0));
    QCOMPARE(dialog->deadTime(), 0.0);
    // A spectrum without a clock time shows no dead time instead of inf or nan.
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }, 0, 0));
    QCOMPARE(dialog->deadTime(), 0.0);
    // The spectrum without time still adds to the sum: 1024 × 1.
    QCOMPARE(dialog->totalCount(), qint64(1024));

    dialog->hide();
    // While hidden, spectra are ignored and the sum keeps 1024.
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));
    QCOMPARE(dialog->totalCount(), qint64(1024));
    // Showing again starts from an empty sum.
    dialog->show();
    QCOMPARE(dialog->totalCount(), qint64(0));
}

void TestDepotDialog::storeWritesRowAndFile()
{
    dialog = new depot_dialog(&settings);
    dialog->setSqlHelper(db);
    // The title sets the window title and is split into depot "HPVA_A" and position "A35" for the
    // row and the file name.
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_A A35"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("HPVA_A A35"));
    // The status reads "Acquiring ..." before the dialog is shown.
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Acquiring ..."));
    dialog->show();
    // Three equal records fill the window of length 3: average 85.5 and nps sum 3×7 = 21.
    for (int i = 0; i < 3; ++i)
        dialog->OnDevTotalData(total(85.5f, 7));
    dialog->measure();
    for (int k = 0; k < 3; ++k)
        dialog->onSpectrumData(spectrum(1024, [k](int i) { return quint32((i * 13 + k) % 101); }, 990, 1000));
    QVERIFY(!dialog->isMeasuring());

    // One second on each side of the store, to bound the time written in the file name.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    dialog->add_to_SQL();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Data saved ..."));
    QCOMPARE(rowCount(), 1);

    QSqlQuery row = lastRow();
    QCOMPARE(row.value(0).toString(), QStringLiteral("HPVA_A"));
    QCOMPARE(row.value(1).toString(), QStringLiteral("A35"));
    // No point position is stored, so the column holds an empty string.
    QCOMPARE(row.value(2).toString(), QString());
    QCOMPARE(row.value(3).toInt(), 21);
    QCOMPARE(row.value(4).toFloat(), 85.5f);
    QCOMPARE(row.value(5).toInt(), 1);
    // 2970 = 3×990 and 3000 = 3×1000.
    QCOMPARE(row.value(6).toLongLong(), 2970LL);
    QCOMPARE(row.value(7).toLongLong(), 3000LL);
    QCOMPARE(SqliteHelper::blobToSpectrum(row.value(8).toByteArray()), dialog->sumSpectrum());
    // Serial "L0001" and fwhm 6.7 are the values the dialog is expected to store for this record.
    QCOMPARE(row.value(9).toString(), QStringLiteral("L0001"));
    QCOMPARE(row.value(10).toFloat(), 6.7f);

    // One file: HPVA_AA35 and the time of the store.
    const QStringList files = spcFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(dialog->lastStoredFile(), files.first());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^HPVA_AA35(\\d{14})\\.spc$")).match(files.first());
    QVERIFY2(m.hasMatch(), qPrintable(files.first()));
    const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddhhmmss"));
    // The file name holds whole seconds, so the lower bound drops the milliseconds of before.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);

    QFile f(files.first());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 1026 lines: live sum, clock sum, then 1024 counts.
    QCOMPARE(bytes.count('\n'), 1026);
    QVERIFY(bytes.startsWith("2970\n3000\n"));
    SpcFile read;
    // spc_file_parse is expected to return 1026 for this file, and each parsed count must match
    // the dialog's sum.
    QCOMPARE(spc_file_parse(bytes.constData(), size_t(bytes.size()), &read), 1026);
    for (int i = 0; i < 1024; ++i)
        QCOMPARE(read.counts[size_t(i)], dialog->sumSpectrum().at(i));
}

void TestDepotDialog::storeRefusedWhileMeasuring()
{
    dialog = new depot_dialog(&settings);
    dialog->setSqlHelper(db);
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_C C2"));
    dialog->show();
    dialog->measure();
    BoxAnswerer boxes;
    dialog->add_to_SQL();
    // A store during a measurement gives one Warning box and stores nothing; the status stays
    // unchanged.
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Warning")});
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Measurement in progress !")});
    QCOMPARE(rowCount(), 0);
    QVERIFY(spcFiles().isEmpty());
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Measuring ..."));
    // Stopping by the button keeps the status and Save spec disabled.
    dialog->measure();
    QCOMPARE(button(dialog, "pushButton")->text(), QStringLiteral("Measure ON"));
    QVERIFY(!button(dialog, "pushButton_2")->isEnabled());
    // A spectrum after stopping still adds to the sum, so the store that follows succeeds.
    dialog->onSpectrumData(spectrum(1024, [](int) { return 2u; }));
    dialog->add_to_SQL();
    QCOMPARE(rowCount(), 1);
}

// "Add to DBase" with no spectrum since the dialog was shown (no instrument)
// once stored an all-zero record and said "Data saved ...".
void TestDepotDialog::emptyStoreRefused_data()
{
    QTest::addColumn<bool>("autoSave");
    QTest::newRow("by_hand") << false;
    QTest::newRow("auto_save") << true;
}

void TestDepotDialog::emptyStoreRefused()
{
    QFETCH(bool, autoSave);
    settings.autoSave = autoSave;
    // With a window length of 1, every second record restarts the window and makes the automatic
    // store due.
    settings.drAvgLen = 1;
    dialog = new depot_dialog(&settings);
    dialog->setSqlHelper(db);
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_A A2"));
    dialog->show();
    BoxAnswerer boxes;
    for (int i = 0; i < 4; ++i)
        dialog->OnDevTotalData(total(20.0f, 1));  // full windows: the automatic store is due
    // By hand, the store is tried with no spectrum since the dialog was shown.
    if (!autoSave)
        dialog->add_to_SQL();
    QCOMPARE(rowCount(), 0);
    QVERIFY(spcFiles().isEmpty());
    QVERIFY(labelText(dialog, "status") != QStringLiteral("Data saved ..."));
    // By hand the refusal is said; the automatic store waits for a spectrum.
    QCOMPARE(boxes.titles, autoSave ? QStringList() : QStringList{QStringLiteral("Error")});

    // One spectrum is enough, as before.
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));
    dialog->OnDevTotalData(total(20.0f, 1));
    // Two more records restart the window again, so the automatic store runs now that a spectrum
    // exists.
    dialog->OnDevTotalData(total(20.0f, 1));
    if (!autoSave)
        dialog->add_to_SQL();
    QCOMPARE(rowCount(), 1);
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Data saved ..."));
    // The blob holds the one spectrum received, 1024 channels of 1.
    QCOMPARE(SqliteHelper::blobToSpectrum(lastRow().value(8).toByteArray()), QList<int>(1024, 1));
}

// The instrument goes away during a measurement: the measurement stops and
// says why, the partial sum is not stored, and measuring again works.
void TestDepotDialog::instrumentLostStopsMeasurement()
{
    // Five seconds, so the loss comes partway through the measurement.
    settings.measTime = 5;
    dialog = new depot_dialog(&settings);
    dialog->setSqlHelper(db);
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_A A3"));
    dialog->show();
    dialog->measure();
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));
    dialog->onSpectrumData(spectrum(1024, [](int) { return 1u; }));
    // After two spectra, 3 of 5 seconds remain.
    QCOMPARE(labelText(dialog, "measTime"), QStringLiteral("Meas Time: 3 s / 5 s"));
    dialog->instrumentLost();
    QVERIFY(!dialog->isMeasuring());
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Measurement stopped: instrument connection lost"));
    QCOMPARE(button(dialog, "pushButton")->text(), QStringLiteral("Measure ON"));
    QVERIFY(!button(dialog, "pushButton_2")->isEnabled());

    BoxAnswerer boxes;
    dialog->add_to_SQL();
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
    // Storing after the loss gives an Error box that mentions the lost connection, with no row and
    // no file.
    QVERIFY(boxes.texts.value(0).contains(QStringLiteral("connection was lost")));
    QCOMPARE(rowCount(), 0);
    QVERIFY(spcFiles().isEmpty());

    // Back after a reconnection: a whole measurement stores as usual.
    dialog->measure();
    for (int k = 0; k < 5; ++k)
        dialog->onSpectrumData(spectrum(1024, [](int) { return 2u; }));
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Measured OK"));
    dialog->add_to_SQL();
    QCOMPARE(rowCount(), 1);
    // The total covers only the five new spectra, 5×2×1024 = 10240, so the partial sum from before
    // the loss was dropped.
    QCOMPARE(dialog->totalCount(), qint64(5 * 2 * 1024));

    // Lost while not measuring: only the status line says so.
    dialog->instrumentLost();
    QCOMPARE(labelText(dialog, "status"), QStringLiteral("Instrument connection lost"));
    // No second box appears; the count of titles stays at 1.
    QCOMPARE(boxes.titles.size(), 1);
}

void TestDepotDialog::failedInsertStillWritesFile()
{
    dialog = new depot_dialog(&settings); // its own helper: never opened
    emit dialog->sg_show_d_dialog(QStringLiteral("HPVA_C C17"));
    dialog->show();
    // Channel i holds i, so the sum is not zero.
    dialog->onSpectrumData(spectrum(1024, [](int i) { return quint32(i); }));
    BoxAnswerer boxes;
    dialog->add_to_SQL();
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
    // The box names the missing database.
    QVERIFY(boxes.texts.value(0).contains(QStringLiteral("Database not connected!")));
    QVERIFY(labelText(dialog, "status") != QStringLiteral("Data saved ..."));
    const QStringList files = spcFiles();
    QCOMPARE(files.size(), 1);
    // The file is still written, named after depot and position, and the box names it.
    QVERIFY(files.first().startsWith(QStringLiteral("HPVA_CC17")));
    QVERIFY(boxes.texts.value(0).contains(files.first()));
}

void TestDepotDialog::channelsSaturate()
{
    settings.measTime = 5;
    dialog = new depot_dialog(&settings);
    dialog->show();
    dialog->measure();
    // 0xF0000000 = 4026531840 is already above INT_MAX (2147483647).
    const quint32 big = 0xF0000000u;
    dialog->onSpectrumData(spectrum(1024, [big](int) { return big; }));
    dialog->onSpectrumData(spectrum(1024, [big](int) { return big; }));
    const int top = std::numeric_limits<int>::max();
    // Every channel is clamped at INT_MAX instead of wrapping to a negative value.
    for (int c : dialog->sumSpectrum())
        QCOMPARE(c, top);
    // The total is 1024 × INT_MAX, which fits in qint64.
    QCOMPARE(dialog->totalCount(), qint64(1024) * top);
}

void TestDepotDialog::fileNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    // Each name is depot then position with no separator, then the time as yyyyMMddhhmmss and
    // ".spc".
    QTest::newRow("depot_c") << "HPVA_C C17" << "HPVA_CC1720240131142501.spc";
    QTest::newRow("depot_a") << "HPVA_A A35" << "HPVA_AA3520240131142501.spc";
    QTest::newRow("radio") << "HPVA_A 5" << "HPVA_A520240131142501.spc";
    // A title without a blank gives itself as both parts, "abc" + "abc".
    QTest::newRow("no_blank") << "abc" << "abcabc20240131142501.spc";
    // Each dot and slash becomes '_', "../../etc" → "______etc" and "x/y" → "x_y", and the blank
    // is dropped, so the name stays in the working directory.
    QTest::newRow("parent_dir") << "../../etc x/y" << "______etcx_y20240131142501.spc";
    QTest::newRow("absolute") << "/tmp/a b" << "_tmp_ab20240131142501.spc";
    QTest::newRow("dash_kept") << "D-1 P-2" << "D-1P-220240131142501.spc";
    // Non-ASCII letters become '_'.
    QTest::newRow("non_ascii") << QString::fromUtf8("D\xc3\xa9p\xc3\xb4t C1") << "D_p_tC120240131142501.spc";
    // Only the first and last blank-separated parts are used.
    QTest::newRow("middle_part_dropped") << "HPVA_C extra C3" << "HPVA_CC320240131142501.spc";
}

void TestDepotDialog::fileNames()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QString depot, position;
    // splitTitle is static and writes both parts through the pointers.
    depot_dialog::splitTitle(title, &depot, &position);
    const QDateTime when(QDate(2024, 1, 31), QTime(14, 25, 1));
    QCOMPARE(depot_dialog::autoFileName(depot, position, when), name);
}

void TestDepotDialog::saveAndLoadRoundTrip()
{
    dialog = new depot_dialog(&settings);
    dialog->show();
    // Live and clock are 5e11 each, so their sum, 1e12, needs more than 32 bits.
    dialog->onSpectrumData(spectrum(1024, [](int i) { return quint32(i * 3 + 1); }, 500000000000ull,
                                    500000000000ull));
    dialog->onSpectrumData(spectrum(1024, [](int i) { return quint32(i); }, 500000000000ull,
                                    500000000000ull));
    QCOMPARE(dialog->liveTimeSum(), 1e12);
    const QList<int> saved = dialog->sumSpectrum();
    const qint64 savedTotal = dialog->totalCount();
    dialog->save_with_name(QStringLiteral("round.spc"));

    QFile f(QStringLiteral("round.spc"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The sums are written as "1e+12"; channel 0 holds 1+0 = 1 and channel 1 holds 4+1 = 5.
    QVERIFY(f.readAll().startsWith("1e+12\n1e+12\n1\n5\n"));
    f.close();

    dialog->hide();
    dialog->show(); // empty sum
    QCOMPARE(dialog->totalCount(), qint64(0));
    // Save spec is disabled after reopening; a successful load enables it.
    QVERIFY(!button(dialog, "pushButton_2")->isEnabled());
    QVERIFY(dialog->loadFromFileName(QStringLiteral("round.spc")));
    QCOMPARE(dialog->sumSpectrum(), saved);
    QCOMPARE(dialog->totalCount(), savedTotal);
    QCOMPARE(dialog->liveTimeSum(), 1e12);
    QCOMPARE(dialog->clockTimeSum(), 1e12);
    QVERIFY(button(dialog, "pushButton_2")->isEnabled());

    // Dead time from the file's two sums; CRLF line ends read the same.
    QFile crlf(QStringLiteral("dead.spc"));
    QVERIFY(crlf.open(QIODevice::WriteOnly));
    crlf.write("90\r\n100\r\n7\r\n");
    crlf.close();
    QVERIFY(dialog->loadFromFileName(QStringLiteral("dead.spc")));
    // 10 % = (100-90)/100. The file has one count line, so channel 0 is 7 and every other channel
    // 0.
    QCOMPARE(dialog->deadTime(), 10.0);
    QCOMPARE(labelText(dialog, "deadtimeL"), QStringLiteral("Dead Time: 10 %"));
    QCOMPARE(dialog->totalCount(), qint64(7));
    QCOMPARE(dialog->sumSpectrum().at(0), 7);
    QCOMPARE(dialog->sumSpectrum().at(1), 0);

    // Saving over a longer file leaves exactly the new 1026 lines.
    QFile longer(QStringLiteral("long.spc"));
    QVERIFY(longer.open(QIODevice::WriteOnly));
    // 100000 bytes with no newline, so only a truncating save leaves 1026 lines.
    longer.write(QByteArray(100000, '9'));
    longer.close();
    dialog->save_with_name(QStringLiteral("long.spc"));
    QVERIFY(longer.open(QIODevice::ReadOnly));
    const QByteArray bytes = longer.readAll();
    QCOMPARE(bytes.count('\n'), 1026);
    // The last line is channel 1023's count, 0 after loading dead.spc.
    QVERIFY(bytes.endsWith("0\n"));
}

void TestDepotDialog::chosenNameGetsExtensionAndRecheck()
{
    dialog = new depot_dialog(&settings);
    dialog->show();
    dialog->onSpectrumData(spectrum(1024, [](int) { return 2u; }));

    // ".spc" is always appended, even when the name already ends with it.
    QVERIFY(dialog->saveChosenName(QStringLiteral("abc")));
    QVERIFY(QFile::exists(QStringLiteral("abc.spc")));
    // "abc.spc" becomes "abc.spc.spc", which does not exist yet, so no box asks.
    QVERIFY(dialog->saveChosenName(QStringLiteral("abc.spc")));
    QVERIFY(QFile::exists(QStringLiteral("abc.spc.spc")));

    // The dialog asked about "abc.spc"; "abc.spc.spc" exists and is asked about again.
    QFile old(QStringLiteral("abc.spc.spc"));
    QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("keep me\n");
    old.close();
    {
        // Each answerer lives in its own block, so its timer stops before the next one starts.
        BoxAnswerer no(QMessageBox::No);
        // Answering No returns false and leaves the file as it was; the question names the final
        // name.
        QVERIFY(!dialog->saveChosenName(QStringLiteral("abc.spc")));
        QCOMPARE(no.titles.size(), 1);
        QVERIFY(no.texts.value(0).contains(QStringLiteral("abc.spc.spc")));
    }
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("keep me\n"));
    old.close();
    {
        BoxAnswerer yes(QMessageBox::Yes);
        QVERIFY(dialog->saveChosenName(QStringLiteral("abc.spc")));
        QCOMPARE(yes.titles.size(), 1);
    }
    QVERIFY(old.open(QIODevice::ReadOnly));
    // Answering Yes overwrites the file with the 1026 lines of the spectrum.
    QCOMPARE(old.readAll().count('\n'), 1026);
}

// The real file dialogs: cancelling writes and changes nothing; a typed name is saved
// with ".spc" appended and read back through the open dialog.
void TestDepotDialog::fileDialogs()
{
    dialog = new depot_dialog(&settings);
    dialog->show();
    dialog->onSpectrumData(spectrum(1024, [](int i) { return quint32(i % 5); }));
    const QList<int> sum = dialog->sumSpectrum();

    // Acts on the file dialog at every poll until it has closed (the dialog may still be
    // filling its directory model when it first shows).
    auto answerFileDialog = [](const QString& typed) {
        // A timer on the heap that deletes itself once the dialog it answered has closed.
        QTimer* t = new QTimer;
        t->setInterval(20);
        // Only the first file dialog it meets: the next one belongs to the next answerer.
        auto target = std::make_shared<QPointer<QFileDialog>>();
        auto acted = std::make_shared<bool>(false);
        QObject::connect(t, &QTimer::timeout, t, [t, typed, target, acted] {
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // After it has acted, the timer stops once its dialog is gone or another dialog is
            // active.
            if (*acted && (target->isNull() || fd != target->data())) {
                t->stop();
                t->deleteLater();
                return;
            }
            if (!fd)
                return;
            *acted = true;
            *target = fd;
            // An empty name means cancel; otherwise the name field, found by object name, gets the
            // text, and the dialog is accepted with whatever name it then holds.
            if (typed.isEmpty()) {
                fd->reject();
            } else {
                // Typed into the name field, as a user does (the dialog opens in the
                // working directory).
                if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    edit->setText(typed);
                // accept is called by name on the file dialog.
                QMetaObject::invokeMethod(fd, "accept");
            }
        });
        t->start();
    };

    // A cancelled save writes no file.
    answerFileDialog(QString());
    dialog->save_to_file();
    QVERIFY(spcFiles().isEmpty());

    answerFileDialog(QStringLiteral("typed"));
    dialog->save_to_file();
    // The typed name is saved with ".spc" appended.
    QCOMPARE(spcFiles(), QStringList{QStringLiteral("typed.spc")});

    dialog->hide();
    dialog->show();
    answerFileDialog(QString());
    dialog->load_from_file();
    // A cancelled load leaves the empty sum from reopening.
    QCOMPARE(dialog->totalCount(), qint64(0));

    answerFileDialog(QStringLiteral("typed.spc"));
    dialog->load_from_file();
    // Loading the saved file restores the sum.
    QCOMPARE(dialog->sumSpectrum(), sum);
}

void TestDepotDialog::unreadableFileChangesNothing()
{
    dialog = new depot_dialog(&settings);
    dialog->show();
    dialog->onSpectrumData(spectrum(1024, [](int) { return 3u; }));
    BoxAnswerer boxes;
    // A missing file returns false with an Error box, and the sum keeps 1024×3 = 3072.
    QVERIFY(!dialog->loadFromFileName(work.filePath(QStringLiteral("missing.spc"))));
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
    QCOMPARE(dialog->totalCount(), qint64(3072));
    // Save spec stays disabled after the failed load.
    QVERIFY(!button(dialog, "pushButton_2")->isEnabled());
}

// Counts below zero read as 0 (a file once loaded as "Total: -4"); a file
// without a single number is refused with a box and changes nothing.
void TestDepotDialog::fileCounts_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<qint64>("total");
    // Counts 4+5 = 9.
    QTest::newRow("counts") << QByteArray("90\n100\n4\n5\n") << true << qint64(9);
    QTest::newRow("negative_counts") << QByteArray("90\n100\n-4\n5\n-1\n") << true << qint64(5);
    QTest::newRow("only_negative") << QByteArray("90\n100\n-4\n") << true << qint64(0);
    // Words and "5x" read as 0, but the file still loads because its live and clock lines are
    // numbers.
    QTest::newRow("counts_not_numbers") << QByteArray("90\n100\nfour\n5x\n") << true << qint64(0);
    // Refused files keep the earlier sum of 1024×3 = 3072.
    QTest::newRow("no_number") << QByteArray("live\nclock\nfour\n") << false << qint64(3072);
    QTest::newRow("empty") << QByteArray() << false << qint64(3072);
}

void TestDepotDialog::fileCounts()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    QFETCH(qint64, total);
    // The file is written anew for each data row.
    const QString name = work.filePath(QStringLiteral("typed.spc"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    dialog = new depot_dialog(&settings);
    dialog->show();
    dialog->onSpectrumData(spectrum(1024, [](int) { return 3u; }));
    BoxAnswerer boxes;
    QCOMPARE(dialog->loadFromFileName(name), loaded);
    QCOMPARE(boxes.titles, loaded ? QStringList() : QStringList{QStringLiteral("Error")});
    QCOMPARE(dialog->totalCount(), total);
    QCOMPARE(labelText(dialog, "cntsL"), QStringLiteral("Total: %1 ").arg(total));
    // No channel may be negative after a load.
    for (int count : dialog->sumSpectrum())
        QVERIFY(count >= 0);
}

void TestDepotDialog::unwritableFileIsReported()
{
    dialog = new depot_dialog(&settings);
    dialog->show();
    BoxAnswerer boxes;
    // The directory does not exist, so the save fails with an Error box that names the file.
    dialog->save_with_name(work.filePath(QStringLiteral("no/such/dir/x.spc")));
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
    QVERIFY(boxes.texts.value(0).contains(QStringLiteral("x.spc")));
}

// QTEST_MAIN creates the application object the widgets need and runs the test slots.
QTEST_MAIN(TestDepotDialog)
#include "tst_depot_dialog.moc"
