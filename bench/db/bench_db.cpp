// Measures the measurement database as the browser uses it, at growing
// sizes. Usage: bench_db [--sizes 1000,10000,100000] [--dir DIR]
// Each step reports wall time and the process's peak resident memory while
// it ran (VmHWM, reset before every step through /proc/self/clear_refs).
#include "GraphPanel.h"
#include "SqliteHelper.h"
#include "browser.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Writing "5" to this Linux file resets the peak resident size (VmHWM) to the current resident
// size. If the file cannot be opened (no /proc), the peak is not reset and a step reports the
// highest figure since the process began.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Returns the first number after the key on the first line that starts with it, for example 12345
// from "VmRSS:    12345 kB". Returns -1 when the file cannot be opened or the key is absent.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The order matters: reset the peak, sample RSS, then time the work and read the peak. The "+"
// figure is therefore the growth during this step alone. The work returns a note that is printed
// after the figures, and the flush makes each line appear at once even when stdout is a pipe.
template <typename F>
void step(const char* name, F&& work)
{
    resetPeak();
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const QString note = work();
    const double ms = timer.nsecsElapsed() / 1e6;
    const long peak = statusKb("VmHWM:");
    std::printf("  %-26s %10.2f ms   peak RSS %7ld kB (+%ld kB)  %s\n", name, ms, peak, peak - before,
                qPrintable(note));
    std::fflush(stdout);
}

// Returns a fixed 1024-channel spectrum for each seed: a falling curve plus xorshift noise of
// 0..63. Channel 0 carries about 3000 counts and channel 50 about 1500.
QList<int> spectrum(int seed)
{
    QList<int> s(1024);
    quint32 x = 2463534242u ^ static_cast<quint32>(seed);
    for (int i = 0; i < 1024; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<int>(3000.0 / (1 + i / 50.0)) + static_cast<int>(x % 64);
    }
    return s;
}

// Field values repeat with i, so 50 depot names, 400 points and 3 serials recur. The day stays at
// or below 28, so every date exists.
bool insertOne(SqliteHelper& db, int i)
{
    return db.insertSpectrum(i % 10, 0, spectrum(i), 300, 305, 6.7f, QStringLiteral("Depot %1").arg(i % 50),
                             QStringLiteral("P%1").arg(i % 400), QString(), i % 7, 120.5f + i % 100, 1, 2024,
                             1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, QStringLiteral("SN-%1").arg(i % 3),
                             true);
}

// Each size gets a freshly built file. The file is filled, reopened, browsed and exported, then
// deleted with its CSV.
void runSize(int size, const QString& dirPath)
{
    const QString file = dirPath + QStringLiteral("/database-%1.sqlite").arg(size);
    QFile::remove(file);
    std::printf("%d records\n", size);

    {
        SqliteHelper db(QStringLiteral("W0"));
        if (!db.initDatabase(file)) {
            std::printf("  cannot create %s\n", qPrintable(file));
            return;
        }
        QElapsedTimer timer;
        timer.start();
        // One transaction for the whole fill, so the records are committed once instead of once
        // each.
        db.database()->transaction();
        for (int i = 0; i < size; ++i)
            insertOne(db, i);
        db.database()->commit();
        std::printf("  (generated in %.1f s, %.1f MB)\n", timer.elapsed() / 1000.0, QFileInfo(file).size() / 1e6);
    }

    // The generating helper has already closed at the end of the block above, so this timed open
    // starts on a closed database.
    std::tr1::shared_ptr<SqliteHelper> db;
    step("open database", [&] {
        db.reset(new SqliteHelper(QStringLiteral("W0")));
        return db->initDatabase(file) ? QString() : QStringLiteral("FAILED");
    });
    // Record number size follows the last generated one. It is timed alone, outside any
    // transaction.
    step("one insert (numbered)", [&] { return insertOne(*db, size) ? QString() : QStringLiteral("FAILED"); });

    browser view;
    view.resize(1000, 700);
    // The widgets are found by object name. A renamed form widget gives a null pointer here, and
    // the steps below would dereference it.
    auto* depots = view.findChild<QComboBox*>(QStringLiteral("comboBox"));
    auto* table = view.findChild<QTableView*>(QStringLiteral("tableView"));
    step("depot list (Update)", [&] {
        view.setDb(db);
        return QStringLiteral("%1 depots, %2 rows shown").arg(depots->count()).arg(table->model()->rowCount());
    });
    step("one depot's records", [&] {
        depots->setCurrentText(QStringLiteral("Depot 7"));
        return QStringLiteral("%1 rows fetched").arg(table->model()->rowCount());
    });
    // The row count is what the model has fetched so far, not the table's full size.
    step("first page of ALL", [&] {
        depots->setCurrentText(QStringLiteral("ALL"));
        return QStringLiteral("%1 rows fetched").arg(table->model()->rowCount());
    });
    step("plot last record", [&] {
        // The newest record is the one with the largest id. An empty table gives an empty spectrum
        // and a plot with no channels.
        QSqlQuery q = db->select(QStringLiteral("SELECT spectData FROM db_upload_data WHERE id = "
                                                "(SELECT max(id) FROM db_upload_data)"));
        const QList<int> s = q.next() ? SqliteHelper::blobToSpectrum(q.value(0).toByteArray()) : QList<int>();
        QVector<double> x(s.size()), y(s.size());
        for (int i = 0; i < s.size(); ++i) {
            x[i] = i;
            y[i] = s[i];
        }
        GraphPanel* panel = view.findChild<GraphPanel*>(QStringLiteral("widget"));
        panel->setData(x, y);
        panel->plot()->replot(QCustomPlot::rpImmediateRefresh);
        return QStringLiteral("%1 channels").arg(s.size());
    });
    const QString csv = dirPath + QStringLiteral("/export-%1.csv").arg(size);
    step("CSV export", [&] {
        QSaveFile out(csv);
        QString error;
        // QSaveFile writes to a temporary file, and commit replaces the target only when every
        // earlier call succeeded. Any error text from writeCsv is appended to the note.
        if (!out.open(QIODevice::WriteOnly) || !browser::writeCsv(*db, out, &error) || !out.flush() || !out.commit())
            return QStringLiteral("FAILED ") + error;
        return QStringLiteral("%1 MB").arg(QFileInfo(csv).size() / 1e6, 0, 'f', 1);
    });

    // This baseline runs only when sqlite3 is on the PATH. Its output goes to the null device, so
    // only the read and formatting are timed.
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (!sqlite.isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        QProcess shell;
        shell.setStandardOutputFile(QProcess::nullDevice());
        shell.start(sqlite, {QStringLiteral("-csv"), file,
                             QStringLiteral("SELECT strftime('%d.%m.%Y %H:%M:%S', timestamp, 'unixepoch'), spectId, "
                                            "groupId, depot_name, cast_pos, point_pos, doseRate, doseRateUnits, "
                                            "neutron, liveTime, clockTime, fwhmCs137, serial FROM db_upload_data")});
        shell.waitForFinished(-1);
        std::printf("  %-26s %10.2f ms   (engine floor: the export's query in sqlite3's shell)\n",
                    "sqlite3 CLI read", timer.nsecsElapsed() / 1e6);
    }
    QFile::remove(csv);
    // The database is released before its file is removed.
    db.reset();
    QFile::remove(file);
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform applies unless the user chose one, so the browser can be built
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("sizes"), QStringLiteral("Comma-separated record counts."), QStringLiteral("list"),
                      QStringLiteral("1000,10000,100000")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("Where the database files go."), QStringLiteral("dir")});
    parser.process(app);

    // The temporary directory and anything left in it are removed when it goes out of scope at
    // exit.
    QTemporaryDir temp;
    const QString dir = parser.isSet(QStringLiteral("dir")) ? parser.value(QStringLiteral("dir")) : temp.path();
    // An entry that is not a number parses as 0, which runs a database with no generated records.
    for (const QString& size : parser.value(QStringLiteral("sizes")).split(u','))
        runSize(size.toInt(), dir);
    return 0;
}
