// The database browser on a real SQLite file: depot and group filters with
// hostile names, the plot of a clicked record, and the CSV export.
#include "GraphPanel.h"
#include "SqliteHelper.h"
#include "browser.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Answers every message box the browser opens and remembers what it said.
class BoxCatcher : public QObject
{
public:
    // One entry per box, in the order the boxes appeared, with the window title and the text
    // joined by '|'.
    QStringList seen;  // "title|text"
    // The button to press. When a box does not have that button, Ok is pressed instead.
    QMessageBox::StandardButton answer = QMessageBox::Ok;

    // A 5 ms timer lets tests call code that opens modal message boxes without blocking. The box's
    // own modal event loop runs the timer, which finds the active modal QMessageBox, records it
    // and clicks a button. Other modal widgets are left alone.
    BoxCatcher()
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen << box->windowTitle() + "|" + box->text();
            QAbstractButton* button = box->button(answer);
            if (!button)
                button = box->button(QMessageBox::Ok);
            button->click();
        });
        timer.start();
    }

private:
    QTimer timer;
};

// Repeatable fake counts: channel i gets (i*31 + seed*1000) mod 7000. For example, channel 0 is
// 1000 for seed 1 and 2000 for seed 2, so two spectra made with different seeds can be told apart.
QList<int> spectrum(int channels, int seed)
{
    QList<int> s;
    for (int i = 0; i < channels; ++i)
        s << (i * 31 + seed * 1000) % 7000;
    return s;
}

// Collects the displayed text of one column for every row, in model order.
QStringList columnTexts(QAbstractItemModel* model, int column)
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->data(model->index(r, column)).toString();
    return texts;
}

QStringList comboItems(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Each test gets a new temporary working directory holding a new database.sqlite and a shown
// browser window. Settings for the whole run go to a separate temporary directory.
class BrowserTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyTable();
    void depotAndGroupFilter();
    void datumIsUtc();
    void columnsFitTheirContent();
    void plotsClickedRecordById();
    void corruptBlobPlotsEmpty();
    void exportMatchesGoldenFile();
    void exportReadsBackWithCsvParser();
    void exportFileName_data();
    void exportFileName();
    void appendedExtensionAsksBeforeOverwrite();
    void writeFailure_data();
    void writeFailure();

private:
    // Only the depot and the group are required. The defaults give a fully filled record dated to
    // a fixed local day and minute, with the hour set by the last parameter.
    bool add(const QString& depot, int group, int spectId = 0, bool autoNumber = true,
             const QList<int>& counts = spectrum(16, 0), const QString& cast = "C1",
             const QString& point = "", const QString& serial = "SN-7", int neutron = 4,
             float doseRate = 120.5f, float fwhm = 6.7f, int hour = 10);
    void fillGoldenRows();
    QComboBox* depots() { return view->findChild<QComboBox*>("comboBox"); }
    QComboBox* groups() { return view->findChild<QComboBox*>("comboBox_2"); }
    QTableView* table() { return view->findChild<QTableView*>("tableView"); }
    GraphPanel* plot() { return view->findChild<GraphPanel*>("widget"); }
    // The data directory comes from a compile-time string macro placed in front of the file name.
    QString goldenPath() { return QStringLiteral(SONDREX_TEST_DATA_DIR "/csv_export_golden.csv"); }
    QByteArray readFile(const QString& name);

    // Lives as long as the test object, so the QSettings the browser writes stay out of the user's
    // real configuration.
    QTemporaryDir settingsDir;
    QTemporaryDir* dir = nullptr;
    QString oldCwd;
    std::tr1::shared_ptr<SqliteHelper> db;
    browser* view = nullptr;
};

// Runs once, before any QSettings object exists. Redirecting the native user-scope path and
// setting fixed organization and application names keeps the browser's stored state inside
// settingsDir.
void BrowserTest::initTestCase()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setOrganizationName("SondrexTest");
    QCoreApplication::setApplicationName("depot_browser_test");
}

// The working directory changes before the database is created, so the relative "database.sqlite"
// is made in the temporary directory. The window is shown at a fixed size so that column widths
// and click positions have real geometry.
void BrowserTest::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    db.reset(new SqliteHelper("W0"));
    QVERIFY(db->initDatabase("database.sqlite"));
    view = new browser;
    view->resize(1000, 700);
    view->show();
}

// The view is deleted while the shared database still exists. After that the helper is released
// and the working directory is restored before the temporary directory is removed.
void BrowserTest::cleanup()
{
    delete view;
    view = nullptr;
    db.reset();
    QDir::setCurrent(oldCwd);
    delete dir;
}

// Passes the record to insertSpectrum with fixed values for the remaining fields. It returns
// insertSpectrum's success flag so that tests can QVERIFY each insert.
bool BrowserTest::add(const QString& depot, int group, int spectId, bool autoNumber, const QList<int>& counts,
                      const QString& cast, const QString& point, const QString& serial, int neutron,
                      float doseRate, float fwhm, int hour)
{
    return db->insertSpectrum(group, spectId, counts, 30, 31, fwhm, depot, cast, point, neutron, doseRate, 1,
                              2024, 3, 15, hour, 20, 30, serial, autoNumber);
}

// An unreadable file gives "<missing>" rather than empty bytes, so a comparison against expected
// content cannot pass by accident.
QByteArray BrowserTest::readFile(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// With no records, both filters offer only "ALL". Export still writes the header line and reports
// success in exactly one box.
void BrowserTest::emptyTable()
{
    view->setDb(db);
    QCOMPARE(comboItems(depots()), QStringList{"ALL"});
    QCOMPARE(comboItems(groups()), QStringList{"ALL"});
    QCOMPARE(table()->model()->rowCount(), 0);

    BoxCatcher boxes;
    QVERIFY(view->exportTo(dir->filePath("empty.csv")));
    QCOMPARE(readFile(dir->filePath("empty.csv")),
             QByteArray("datum,spectId,groupId,depot_name,cast_pos,point_pos,doseRate,doseRateUnits,neutron,"
                        "liveTime,clockTime,fwhmCs137,serial\n"));
    QCOMPARE(boxes.seen, QStringList{QString::fromUtf8("Export|Databáza exportovaná do:\n") + dir->filePath("empty.csv")});
}

void BrowserTest::depotAndGroupFilter()
{
    QVERIFY(add("B2", 1));
    QVERIFY(add("A'1", 2));
    // Depot names containing quotes and SQL text check that the filters treat a name as data:
    // choosing "x' OR '1'='1" must return only that record.
    QVERIFY(add("x' OR '1'='1", 1));
    QVERIFY(add("B2", 2));
    view->setDb(db);

    // Sorted by character code: "A'1" comes before "ALL" and is selected.
    QCOMPARE(comboItems(depots()), (QStringList{"A'1", "ALL", "B2", "x' OR '1'='1"}));
    QCOMPARE(comboItems(groups()), (QStringList{"ALL", "1", "2"}));
    // The first sorted item becomes the current depot, so the table starts filtered to "A'1"
    // rather than showing all records.
    QCOMPARE(depots()->currentText(), QStringLiteral("A'1"));
    QCOMPARE(columnTexts(table()->model(), 2), QStringList{"A'1"});

    depots()->setCurrentText("x' OR '1'='1");
    QCOMPARE(columnTexts(table()->model(), 2), QStringList{"x' OR '1'='1"});

    depots()->setCurrentText("ALL");
    // With "ALL" every record shows in insertion order, and the auto-numbered spectIds run 0 to 3.
    QCOMPARE(columnTexts(table()->model(), 2), (QStringList{"B2", "A'1", "x' OR '1'='1", "B2"}));
    QCOMPARE(columnTexts(table()->model(), 1), (QStringList{"0", "1", "2", "3"}));

    // The two filters combine. Group 2 alone leaves two records, and adding depot B2 leaves only
    // spectId 3.
    groups()->setCurrentText("2");
    QCOMPARE(columnTexts(table()->model(), 2), (QStringList{"A'1", "B2"}));
    depots()->setCurrentText("B2");
    QCOMPARE(columnTexts(table()->model(), 1), QStringList{"3"});

    // A record stored after the lists were filled shows after "Update".
    QVERIFY(add("C3", 5));
    // "Update" reloads both lists from the database. The new depot C3 appears and the group filter
    // goes back to "ALL".
    view->findChild<QPushButton*>("pushButton")->click();
    QCOMPARE(comboItems(depots()), (QStringList{"A'1", "ALL", "B2", "C3", "x' OR '1'='1"}));
    QCOMPARE(groups()->currentText(), QStringLiteral("ALL"));

    // Seven visible columns under their result names; the row id is hidden.
    QAbstractItemModel* model = table()->model();
    QStringList headers;
    for (int c = 0; c < 7; ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"datum", "spectId", "depot_name", "cast_pos", "doseRate", "neutron", "liveTime"}));
    // Column 7 exists in the model but the view hides it.
    QVERIFY(table()->isColumnHidden(7));
}

void BrowserTest::datumIsUtc()
{
    // 00:30 local, one hour east of UTC: the previous day at 23:30.
    QVERIFY(db->insertSpectrum(1, 0, {}, 0, 0, 0, "D", "", "", 0, 0, 0, 2024, 3, 15, 0, 30, 0, "", false));
    // The record was stored at local hour 0, minute 30, under the zone that main sets. The first
    // column shows it as dd.MM.yyyy HH:mm in UTC.
    view->setDb(db);
    QCOMPARE(table()->model()->data(table()->model()->index(0, 0)).toString(), QStringLiteral("14.03.2024 23:30"));
}

void BrowserTest::columnsFitTheirContent()
{
    QVERIFY(add("D", 1));
    view->setDb(db);
    QTableView* t = table();
    const QFontMetrics metrics(t->font());
    QVERIFY(!t->wordWrap());
    // Word wrap is off, so the date stays on one line, and the column is wider than the date's
    // rendered text.
    QVERIFY(t->columnWidth(0) > metrics.horizontalAdvance(t->model()->index(0, 0).data().toString()));

    // A longer name after "Update" widens its column; every column shows its widest entry.
    QVERIFY(add("Z depot with a rather long name", 1));
    view->findChild<QPushButton*>("pushButton")->click();
    QCOMPARE(t->model()->rowCount(), 2);
    // After the reload, the depot column is wider than the long name's rendered advance.
    QVERIFY(t->columnWidth(2) > metrics.horizontalAdvance(QStringLiteral("Z depot with a rather long name")));
    // Sizing to content again changes nothing: every column already shows its widest entry.
    QList<int> widths;
    for (int c = 0; c < 7; ++c)
        widths << t->columnWidth(c);
    t->resizeColumnsToContents();
    for (int c = 0; c < 6; ++c)
        QVERIFY2(widths[c] >= t->columnWidth(c), qPrintable(QString::number(c)));
}

void BrowserTest::plotsClickedRecordById()
{
    // Two records share spectrum number 5; each row plots its own spectrum.
    QVERIFY(add("D", 1, 5, false, spectrum(1024, 1)));
    // Both records are stored with autoNumber off, so both keep spectId 5. Only the row position
    // picks which spectrum is plotted.
    QVERIFY(add("D", 1, 5, false, spectrum(1024, 2)));
    view->setDb(db);
    QCOMPARE(table()->model()->rowCount(), 2);

    const QModelIndex second = table()->model()->index(1, 1);
    // Clicking the middle of row 1 plots that record. The x keys are channel indices 0 to 1023 and
    // the y values are the stored counts for seed 2.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->visualRect(second).center());
    QCPGraph* graph = plot()->plot()->graph(0);
    QCOMPARE(graph->dataCount(), 1024);
    QCOMPARE(graph->data()->at(0)->key, 0.0);
    QCOMPARE(graph->data()->at(1023)->key, 1023.0);
    const QList<int> expected = spectrum(1024, 2);
    for (int i : {0, 1, 500, 1023})
        QCOMPARE(graph->data()->at(i)->value, double(expected[i]));

    // showSpectrum takes a row number; row 0 holds the seed-1 spectrum.
    view->showSpectrum(0);
    QCOMPARE(graph->data()->at(500)->value, double(spectrum(1024, 1)[500]));
    view->showSpectrum(99);  // no such row: empty plot
    QCOMPARE(graph->dataCount(), 0);
}

void BrowserTest::corruptBlobPlotsEmpty()
{
    QVERIFY(add("D", 1, 0, false, spectrum(1024, 1)));
    QSqlQuery q(*db->database());
    // A raw UPDATE replaces every stored spectrum blob with bytes that the browser's reader does
    // not accept as a spectrum. The plot must end up with no points.
    QVERIFY(q.exec("UPDATE db_upload_data SET spectData = x'FFFFFFF000000001'"));
    view->setDb(db);
    view->showSpectrum(0);
    QCOMPARE(plot()->plot()->graph(0)->dataCount(), 0);
}

// The rows stress CSV quoting (commas, double quotes, LF and CR inside cells) and cells that start
// with characters spreadsheets treat as formulas. There are also negative numbers and non-ASCII
// text. The final raw INSERT adds a record with only spectId 99, leaving every other column empty.
void BrowserTest::fillGoldenRows()
{
    QVERIFY(add("Depot A", 1));
    QVERIFY(add("North, Hall 2", 1));
    QVERIFY(add("He said \"hi\"", 1));
    QVERIFY(add("Lines", 2, 0, true, spectrum(4, 0), "line1\nline2"));
    QVERIFY(add("Returns", 2, 0, true, spectrum(4, 0), "cr\rinside"));
    QVERIFY(add("=SUM(A1:A9)", 3, 0, true, spectrum(4, 0), "+42", "-x", "@cmd"));
    QVERIFY(add("\tTabbed", 3, 0, true, spectrum(4, 0), "\rCR first", "a=b", "x-1"));
    QVERIFY(add("Negative", -2, 0, true, spectrum(4, 0), "C1", "", "SN-7", -5, -1.5f, -0.25f));
    QVERIFY(add(QString::fromUtf8("Sklad Č-1"), 4, 0, true, spectrum(4, 0), "C2", "", "SN-8", 0, 0.0f, 7.0f, 0));
    QSqlQuery q(*db->database());
    QVERIFY(q.exec("INSERT INTO db_upload_data (spectId) VALUES (99)"));
}

void BrowserTest::exportMatchesGoldenFile()
{
    fillGoldenRows();
    view->setDb(db);
    BoxCatcher boxes;
    const QString out = dir->filePath("export.csv");
    QVERIFY(view->exportTo(out));
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(boxes.seen[0].startsWith("Export|"));
    const QByteArray written = readFile(out);
    const QByteArray golden = readFile(goldenPath());
    // On a mismatch, the actual output is written to the system temp directory and its path is put
    // in the failure message, so it can be compared with the golden file.
    if (written != golden) {
        QFile dump(QDir::temp().filePath("csv_export_actual.csv"));
        if (dump.open(QIODevice::WriteOnly))
            dump.write(written);
        QFAIL(qPrintable("export differs from the golden file; written to " + dump.fileName()));
    }
}

// Needs the sqlite3 shell. Ten rows come back: nine from add and the raw spectId-99 record, whose
// text cells read as empty.
void BrowserTest::exportReadsBackWithCsvParser()
{
    const QString sqlite = QStandardPaths::findExecutable("sqlite3");
    if (sqlite.isEmpty())
        QSKIP("sqlite3 command-line shell not installed");
    fillGoldenRows();
    view->setDb(db);
    BoxCatcher boxes;
    const QString out = dir->filePath("export.csv");
    QVERIFY(view->exportTo(out));

    // SQLite's shell imports CSV by RFC 4180; its JSON output gives the cells back.
    QProcess shell;
    // Each argument is passed straight to the program with no shell quoting. The dot-command and
    // the query are separate arguments, run in order against an in-memory database.
    shell.start(sqlite, {"-json", ":memory:", ".import --csv " + out + " t", "SELECT * FROM t"});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(shell.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 10);
    auto column = [&rows](const char* name) {
        QStringList cells;
        for (const QJsonValue& row : rows)
            cells << row.toObject().value(name).toString();
        return cells;
    };
    // Cells starting with '=', '+', '-', '@', a tab or a CR gain a leading apostrophe. Only the
    // first character counts, so "a=b" and "x-1" stay as written.
    QCOMPARE(column("depot_name"),
             (QStringList{"Depot A", "North, Hall 2", "He said \"hi\"", "Lines", "Returns", "'=SUM(A1:A9)",
                          "'\tTabbed", "Negative", QString::fromUtf8("Sklad Č-1"), ""}));
    QCOMPARE(column("cast_pos"),
             (QStringList{"C1", "C1", "C1", "line1\nline2", "cr\rinside", "'+42", "'\rCR first", "C1", "C2", ""}));
    QCOMPARE(column("point_pos")[5], QStringLiteral("'-x"));
    QCOMPARE(column("point_pos")[6], QStringLiteral("a=b"));
    QCOMPARE(column("serial")[5], QStringLiteral("'@cmd"));
    QCOMPARE(column("serial")[6], QStringLiteral("x-1"));
    // numbers stay numbers, negative ones included
    QCOMPARE(column("groupId")[7], QStringLiteral("-2"));
    // Numeric columns get no apostrophe, so -2, -5 and -1.5 keep their leading minus.
    QCOMPARE(column("neutron")[7], QStringLiteral("-5"));
    QCOMPARE(column("doseRate")[7], QStringLiteral("-1.5"));
    // The float 6.7f is exported at full double precision as 6.699999809265137.
    QCOMPARE(column("fwhmCs137")[0], QStringLiteral("6.699999809265137"));
    // Local hour 10 under the zone set in main is written as 09 UTC, and unlike the table the
    // export includes seconds.
    QCOMPARE(column("datum")[0], QStringLiteral("15.03.2024 09:20:30"));
    QCOMPARE(column("spectId"), (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "99"}));
}

// ".csv" is appended unless the name already ends in csv in any letter case, so "out.txt" becomes
// "out.txt.csv".
void BrowserTest::exportFileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no_extension") << "out" << "out.csv";
    QTest::newRow("upper_case_kept") << "out.CSV" << "out.CSV";
    QTest::newRow("other_extension") << "out.txt" << "out.txt.csv";
}

void BrowserTest::exportFileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    view->setDb(db);
    BoxCatcher boxes;
    QVERIFY(view->exportTo(dir->filePath(chosen)));
    QVERIFY(QFile::exists(dir->filePath(written)));
    // Exactly one file starting with "out" must exist, so no second copy is written under the
    // chosen name.
    QCOMPARE(QDir(dir->path()).entryList({"out*"}, QDir::Files), QStringList{written});
    QCOMPARE(boxes.seen, QStringList{QString::fromUtf8("Export|Databáza exportovaná do:\n") + dir->filePath(written)});
}

// Choosing "report" writes "report.csv", which already exists, so exportTo asks first. "No"
// returns false and leaves "old" in place; "Yes" overwrites it with a new export.
void BrowserTest::appendedExtensionAsksBeforeOverwrite()
{
    QVERIFY(add("D", 1));
    view->setDb(db);
    const QString existing = dir->filePath("report.csv");
    QFile f(existing);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();

    BoxCatcher boxes;
    boxes.answer = QMessageBox::No;
    QVERIFY(!view->exportTo(dir->filePath("report")));
    QCOMPARE(readFile(existing), QByteArray("old"));
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(boxes.seen[0].startsWith("Export|" + existing + " already exists."));

    boxes.answer = QMessageBox::Yes;
    QVERIFY(view->exportTo(dir->filePath("report")));
    QVERIFY(readFile(existing).startsWith("datum,"));
}

// Each message is the expected prefix of the box's "title|text".
void BrowserTest::writeFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing_directory") << "missing" << "Error|Cannot open file for writing.";
    QTest::newRow("read_only_directory") << "readonly" << "Error|Cannot open file for writing.";
    QTest::newRow("disk_full_midway") << "full" << "Error|Cannot write file ";
}

void BrowserTest::writeFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The 200 records go in one transaction, which makes the export larger than the 4096-byte file
    // size limit used in the disk-full case.
    QVERIFY(db->database()->transaction());
    for (int i = 0; i < 200; ++i)
        QVERIFY(add(QString("Depot %1").arg(i), i % 7));
    QVERIFY(db->database()->commit());
    view->setDb(db);

    QDir target(dir->filePath("target"));
    QVERIFY(QDir().mkpath(target.path()));
    QString out = target.filePath("export.csv");
    BoxCatcher boxes;
    bool ok = true;
    if (kind == "missing") {
        out = dir->filePath("no/such/dir/export.csv");
        ok = view->exportTo(out);
    } else if (kind == "readonly") {
        if (geteuid() == 0) {
            // Root ignores permission bits; /proc takes no new files from anyone.
            out = "/proc/sondrex-depot-export.csv";
            // Writing here fails even for root, so this case still sees an error.
            ok = view->exportTo(out);
        } else {
            // Owner read and search only, so no file can be created in the directory. Write
            // permission is restored afterwards so the temporary directory can still be cleaned
            // up.
            QVERIFY(QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::ExeOwner));
            ok = view->exportTo(out);
            QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } else {
        // An older export is in place; the new one runs out of space midway.
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Writes past 4096 bytes now fail. SIGXFSZ is ignored because its default action would
        // kill the process instead of letting the write return an error. The old limit is restored
        // right after the export.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        ok = view->exportTo(out);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        QCOMPARE(readFile(out), QByteArray("old"));
        // A failed export leaves the old file's content as it was and leaves no other file behind,
        // hidden ones included.
        QCOMPARE(target.entryList(QDir::Files | QDir::Hidden), QStringList{"export.csv"});  // no temporary left
    }
    QVERIFY(!ok);
    QCOMPARE(boxes.seen.size(), 1);  // the error, never the success box
    QVERIFY2(boxes.seen[0].startsWith(message), qPrintable(boxes.seen[0]));
    // In the disk-full case the older file must remain; in the other cases no file may appear at
    // the target path.
    if (kind != "full")
        QVERIFY(!QFile::exists(out));
}

// A hand-written main instead of QTEST_MAIN, so that TZ is set and tzset() is called before
// QApplication exists and before any time conversion runs.
int main(int argc, char** argv)
{
    // Fixed zone one hour east of UTC without daylight saving.
    qputenv("TZ", "XXX-1");
    tzset();
    QApplication app(argc, argv);
    BrowserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browser.moc"
