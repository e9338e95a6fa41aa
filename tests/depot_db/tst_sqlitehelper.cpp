// The measurement database on a real SQLite file through the QSQLITE driver.
#include "SqliteHelper.h"

#include <QDataStream>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

// The exact CREATE TABLE text the helper is expected to leave in sqlite_master, compared character
// by character, so any change of spacing or column order in the helper's schema must be copied
// here. It is also run directly to build a file that has the table but no indexes.
const char kSchema[] =
    "CREATE TABLE db_upload_data (id INTEGER PRIMARY KEY NOT NULL, timestamp INTEGER, groupId INTEGER,"
    "spectId INTEGER,spectData BLOB,liveTime INTEGER, clockTime INTEGER, fwhmCs137 FLOAT, depot_name TEXT, "
    "cast_pos TEXT, point_pos TEXT, neutron INTEGER, doseRate FLOAT,doseRateUnits INTEGER, uploaded INTEGER, "
    "serial TEXT)";

// Builds a fixed spectrum of the given length: channel i holds (i*37+seed) mod 5000, so with seed
// 0 channel 2 is 74. Channel 3 also has 100000 subtracted, 111-100000 = -99889, so every encoding
// test covers a negative count.
QList<int> rampSpectrum(int channels, int seed = 0)
{
    QList<int> s;
    for (int i = 0; i < channels; ++i)
        s << (i * 37 + seed) % 5000 - (i == 3 ? 100000 : 0);  // one negative count as well
    return s;
}

} // namespace

class SqliteHelperTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createsFileAndExactSchema();
    void reopenKeepsTable();
    void unopenableFileFails();
    void notADatabaseFails();
    void roundTrip1024Channels();
    void blobMatchesStoredFormat();
    void blobDecoding_data();
    void blobDecoding();
    void automaticNumbering();
    void numberingFollowsNewestRow();
    void invalidDateStoresZero();
    void hostileTextsAreValues_data();
    void hostileTextsAreValues();
    void failedInsertReported();
    void setQueryReportsErrors();
    void listingQueriesUseIndexes_data();
    void listingQueriesUseIndexes();

private:
    // Stores one record through insertSpectrum with fixed measurement values and a valid date, so
    // a test varies only the depot, the number, the numbering mode and the spectrum; returns the
    // helper's success flag.
    bool insert(SqliteHelper& db, const QString& depot, int spectId = 0, bool autoNumber = true,
                const QList<int>& spectrum = rampSpectrum(16));
    // Runs SQL on the helper's own connection. A failure is only logged, and the inactive query
    // that comes back makes the caller's next() check fail.
    QSqlQuery run(const QString& sql);

    // Temporary directory for one test; the relative file names used below land in it and vanish
    // in cleanup.
    QTemporaryDir* dir = nullptr;
    QString oldCwd;
    // Helper under test, made by init and remade by tests that reopen or replace the file.
    SqliteHelper* db = nullptr;
};

void SqliteHelperTest::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    oldCwd = QDir::currentPath();
    // Switches the working directory so "database.sqlite" and the other relative names in the
    // tests resolve inside the temporary directory.
    QVERIFY(QDir::setCurrent(dir->path()));
    // Every helper here uses connection name "W0"; tests delete the previous helper before making
    // another on that name, and cleanup checks that deleting it released the connection.
    db = new SqliteHelper("W0");
    QVERIFY(db->initDatabase("database.sqlite"));
}

void SqliteHelperTest::cleanup()
{
    // The helper is deleted first, so its connection is gone before the check below and before the
    // directory holding its file is removed.
    delete db;
    db = nullptr;
    QVERIFY(!QSqlDatabase::contains("W0"));  // the helper removes its connection
    // The old working directory is restored before the temporary one is deleted, so the process
    // never stays in a removed directory.
    QDir::setCurrent(oldCwd);
    delete dir;
}

bool SqliteHelperTest::insert(SqliteHelper& h, const QString& depot, int spectId, bool autoNumber,
                              const QList<int>& spectrum)
{
    // The arguments in insertSpectrum's order, as roundTrip1024Channels shows column by column:
    // group 1, the number, the spectrum, live 30, clock 31, fwhm 6.7, depot, cast "P1", empty
    // point, neutron 4, dose rate 120.5 in units 1, then 2024-03-15 10:20:30, serial and the
    // numbering switch.
    return h.insertSpectrum(1, spectId, spectrum, 30, 31, 6.7f, depot, "P1", "", 4, 120.5f, 1,
                            2024, 3, 15, 10, 20, 30, "SN-7", autoNumber);
}

QSqlQuery SqliteHelperTest::run(const QString& sql)
{
    QSqlQuery q(*db->database());
    if (!q.exec(sql))
        qWarning() << sql << q.lastError().text();
    return q;
}

void SqliteHelperTest::createsFileAndExactSchema()
{
    QVERIFY(QFile::exists("database.sqlite"));
    QVERIFY(db->isOpen());
    // SQLite keeps the CREATE statement as it was run, so this reads back exactly what the helper
    // executed.
    QSqlQuery q = run("SELECT sql FROM sqlite_master WHERE type='table' AND name='db_upload_data'");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString::fromLatin1(kSchema));
    // only the one table; the rest are indexes
    q = run("SELECT count(*) FROM sqlite_master WHERE type='table'");
    QVERIFY(q.next());
    // The type filter leaves the indexes out, so the count is 1 only if the helper made no second
    // table.
    QCOMPARE(q.value(0).toInt(), 1);
}

void SqliteHelperTest::reopenKeepsTable()
{
    // One row before reopening; the count of 1 afterwards shows the existing table was reused, not
    // recreated empty.
    QVERIFY(insert(*db, "D1"));
    delete db;
    db = new SqliteHelper("W0");
    QVERIFY(db->initDatabase("database.sqlite"));
    QSqlQuery q = run("SELECT count(*) FROM db_upload_data");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);

    // A file made by an older build (table only, no indexes) opens and gains them.
    delete db;
    db = nullptr;
    {
        // A separate connection builds a file with kSchema alone, so the helper then meets a table
        // that has no indexes.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
        raw.setDatabaseName("old.sqlite");
        QVERIFY(raw.open());
        QSqlQuery(raw).exec(QString::fromLatin1(kSchema));
        raw.close();
    }
    // The QSqlDatabase handle has gone out of scope at the end of the block before the connection
    // is removed, since Qt warns when a connection that is still referenced is removed.
    QSqlDatabase::removeDatabase("raw");
    db = new SqliteHelper("W0");
    QVERIFY(db->initDatabase("old.sqlite"));
    q = run("SELECT count(*) FROM sqlite_master WHERE type='index'");
    QVERIFY(q.next());
    // Two indexes are expected after opening the old file; the plans in listingQueriesUseIndexes
    // name them db_upload_data_by_depot and db_upload_data_by_group.
    QCOMPARE(q.value(0).toInt(), 2);
}

void SqliteHelperTest::unopenableFileFails()
{
    delete db;
    db = new SqliteHelper("W0");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot open database.*"));
    // The parent directories do not exist, so the file cannot be created. initDatabase must return
    // false, leave the helper closed, print a "cannot open database" warning and keep an error
    // text.
    QVERIFY(!db->initDatabase(dir->filePath("missing/dir/database.sqlite")));
    QVERIFY(!db->isOpen());
    QVERIFY(!db->lastErrorText().isEmpty());
}

void SqliteHelperTest::notADatabaseFails()
{
    delete db;
    QFile junk("junk.sqlite");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' make a file that exists but is no SQLite database; initDatabase must
    // report false, and the pattern accepts whatever warning it prints.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    db = new SqliteHelper("W0");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    QVERIFY(!db->initDatabase("junk.sqlite"));
}

void SqliteHelperTest::roundTrip1024Channels()
{
    const QList<int> spectrum = rampSpectrum(1024);
    // Number 3 with automatic numbering off, so spectId is stored as given; neutron -2 checks that
    // negative values are kept.
    QVERIFY(db->insertSpectrum(12, 3, spectrum, 300, 305, 6.7f, "Depot A", "C-4", "pt", -2, 0.125f, 3,
                               2024, 6, 1, 8, 9, 10, "SN-123", false));
    QSqlQuery q = run("SELECT timestamp, groupId, spectId, spectData, liveTime, clockTime, fwhmCs137, depot_name, "
                      "cast_pos, point_pos, neutron, doseRate, doseRateUnits, uploaded, serial, typeof(fwhmCs137), "
                      "typeof(liveTime) FROM db_upload_data");
    QVERIFY(q.next());
    // The stored timestamp is the local date and time in seconds since the epoch; main fixes the
    // zone, so the value is the same on every machine.
    QCOMPARE(q.value(0).toLongLong(), QDateTime(QDate(2024, 6, 1), QTime(8, 9, 10), Qt::LocalTime).toSecsSinceEpoch());
    QCOMPARE(q.value(1).toInt(), 12);
    QCOMPARE(q.value(2).toInt(), 3);
    const QByteArray blob = q.value(3).toByteArray();
    // 4100 bytes = a 4-byte element count + 1024 channels × 4 bytes; the first four bytes are the
    // count 1024 in big-endian order.
    QCOMPARE(blob.size(), 4100);
    QCOMPARE(blob.left(4), QByteArray("\x00\x00\x04\x00", 4));
    QCOMPARE(SqliteHelper::blobToSpectrum(blob), spectrum);
    QCOMPARE(q.value(4).toLongLong(), 300);
    QCOMPARE(q.value(5).toLongLong(), 305);
    // a float is stored as the real equal to its single-precision value
    QCOMPARE(q.value(6).toDouble(), double(6.7f));
    // double(6.7f) prints as 6.699999809265137, so the column holds the single-precision value
    // widened, not the decimal 6.7.
    QCOMPARE(q.value(6).toString(), QStringLiteral("6.699999809265137"));
    QCOMPARE(q.value(7).toString(), QStringLiteral("Depot A"));
    QCOMPARE(q.value(8).toString(), QStringLiteral("C-4"));
    QCOMPARE(q.value(9).toString(), QStringLiteral("pt"));
    QCOMPARE(q.value(10).toInt(), -2);
    // 0.125 is exact in binary, so comparing exactly is valid.
    QCOMPARE(q.value(11).toDouble(), 0.125);
    QCOMPARE(q.value(12).toInt(), 3);
    // The uploaded column starts at 0 for a new row.
    QCOMPARE(q.value(13).toInt(), 0);
    QCOMPARE(q.value(14).toString(), QStringLiteral("SN-123"));
    // typeof shows the storage classes: real for the float column and integer for live time, not
    // text.
    QCOMPARE(q.value(15).toString(), QStringLiteral("real"));
    QCOMPARE(q.value(16).toString(), QStringLiteral("integer"));
}

void SqliteHelperTest::blobMatchesStoredFormat()
{
    // Files written by earlier versions hold QDataStream's list encoding.
    for (const QList<int>& spectrum : {QList<int>(), QList<int>{7}, rampSpectrum(1024)}) {
        // Each spectrum is encoded with QDataStream directly; the helper's blob must equal it, and
        // decoding the streamed bytes must give the list back.
        QByteArray streamed;
        QDataStream out(&streamed, QIODevice::WriteOnly);
        out << spectrum;
        QCOMPARE(SqliteHelper::spectrumToBlob(spectrum), streamed);
        QCOMPARE(SqliteHelper::blobToSpectrum(streamed), spectrum);
    }
    // An empty spectrum still encodes as a four-byte zero count, not as an empty blob.
    QCOMPARE(SqliteHelper::spectrumToBlob({}), QByteArray(4, '\0'));
}

void SqliteHelperTest::blobDecoding_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QList<int>>("spectrum");

    // Every malformed input must decode to an empty list, not a partial one: no bytes, a count cut
    // to three bytes, a count of two with one element present, a count far above the data, and the
    // extended-size marker.
    QTest::newRow("empty_blob") << QByteArray() << QList<int>();
    QTest::newRow("short_count") << QByteArray("\x00\x00\x01", 3) << QList<int>();
    QTest::newRow("ends_early") << QByteArray("\x00\x00\x00\x02\x00\x00\x00\x05", 8) << QList<int>();
    QTest::newRow("huge_count") << QByteArray("\xFF\xFF\xFF\xFF\x00\x00\x00\x05", 8) << QList<int>();
    QTest::newRow("extended_size_marker") << QByteArray("\xFF\xFF\xFF\xFE", 4) << QList<int>();
    // The element 0xFFFFFFFF read as a signed int is -1.
    QTest::newRow("negative_element") << QByteArray("\x00\x00\x00\x01\xFF\xFF\xFF\xFF", 8) << QList<int>{-1};
    // One element 0x00000100 = 256; the ninth byte after it is ignored.
    QTest::newRow("trailing_bytes_ignored") << QByteArray("\x00\x00\x00\x01\x00\x00\x01\x00\xAA", 9) << QList<int>{256};
}

void SqliteHelperTest::blobDecoding()
{
    QFETCH(QByteArray, blob);
    QTEST(SqliteHelper::blobToSpectrum(blob), "spectrum");
}

void SqliteHelperTest::automaticNumbering()
{
    QVERIFY(insert(*db, "D", 0, true));  // empty table: the number passed in
    QVERIFY(insert(*db, "D", 0, true));
    // Each automatic insert takes the newest row's number plus one, giving 0, 1, 2.
    QVERIFY(insert(*db, "D", 0, true));
    QVERIFY(insert(*db, "D", 42, false));  // explicit number
    // After the explicit 42, the next automatic number is 43.
    QVERIFY(insert(*db, "D", 0, true));
    QSqlQuery q = run("SELECT spectId FROM db_upload_data ORDER BY id");
    QList<int> numbers;
    while (q.next())
        numbers << q.value(0).toInt();
    QCOMPARE(numbers, (QList<int>{0, 1, 2, 42, 43}));
}

void SqliteHelperTest::numberingFollowsNewestRow()
{
    QVERIFY(insert(*db, "D", 9, false));
    QVERIFY(insert(*db, "D", 7, false));
    // The newest row by id holds 7, so the automatic number is 8 although 9 is larger: numbering
    // follows insertion order, not the maximum.
    QVERIFY(insert(*db, "D", 0, true));
    QSqlQuery q = run("SELECT spectId FROM db_upload_data ORDER BY id DESC LIMIT 1");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 8);
}

void SqliteHelperTest::invalidDateStoresZero()
{
    // 2023 is not a leap year, so 29 February does not exist; the second row uses hour 25. Both
    // rows must still be stored, with timestamp 0.
    QVERIFY(db->insertSpectrum(1, 1, {}, 0, 0, 0, "D", "", "", 0, 0, 0, 2023, 2, 29, 12, 0, 0, "", false));
    QVERIFY(db->insertSpectrum(1, 2, {}, 0, 0, 0, "D", "", "", 0, 0, 0, 2024, 1, 1, 25, 0, 0, "", false));
    QSqlQuery q = run("SELECT timestamp, spectData FROM db_upload_data");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 0);
    // The empty spectrum is stored as a four-byte zero count.
    QCOMPARE(q.value(1).toByteArray(), QByteArray(4, '\0'));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 0);
}

void SqliteHelperTest::hostileTextsAreValues_data()
{
    QTest::addColumn<QString>("depot");
    QTest::newRow("quote") << "A'1";
    QTest::newRow("always_true") << "x' OR '1'='1";
    QTest::newRow("drop") << "x'); DROP TABLE db_upload_data;--";
    QTest::newRow("double_quote_and_percent") << "\"%s\"";
}

void SqliteHelperTest::hostileTextsAreValues()
{
    QFETCH(QString, depot);
    // A plain row goes in first, so a text that changed the SQL itself could match or remove more
    // than its own row.
    QVERIFY(insert(*db, "plain"));
    // The same text fills depot, cast, point and serial, so all four text columns are checked.
    QVERIFY(db->insertSpectrum(1, 1, {}, 0, 0, 0, depot, depot, depot, 0, 0, 0, 2024, 1, 1, 0, 0, 0, depot, false));

    QSqlQueryModel model;
    // The text is bound to the ? placeholder; exactly one row must match, and all four columns
    // must read back unchanged.
    QVERIFY(db->setQuery("SELECT depot_name, cast_pos, point_pos, serial FROM db_upload_data WHERE depot_name = ?",
                         {depot}, &model));
    QCOMPARE(model.rowCount(), 1);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(model.data(model.index(0, c)).toString(), depot);
    QSqlQuery count = run("SELECT count(*) FROM db_upload_data");
    QVERIFY(count.next());
    // Two rows remain, so the table survived and nothing extra was inserted.
    QCOMPARE(count.value(0).toInt(), 2);
}

void SqliteHelperTest::failedInsertReported()
{
    // Missing table (a damaged file): nothing stored and the caller is told.
    run("DROP TABLE db_upload_data");
    // With automatic numbering the newest number is read first, so the failure can come from
    // numbering or from the store.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot (number|store).*"));
    QVERIFY(!insert(*db, "D", 0, true));
    QVERIFY(!db->lastErrorText().isEmpty());
    // Without automatic numbering the failure shows up when the insert is prepared or run.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot (prepare|store).*"));
    QVERIFY(!insert(*db, "D", 0, false));

    // A helper that never opened a database refuses as well.
    SqliteHelper placeholder("W1");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("insert refused.*"));
    QVERIFY(!insert(placeholder, "D"));
}

void SqliteHelperTest::setQueryReportsErrors()
{
    QSqlQueryModel model;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("query failed.*"));
    // An unknown column makes setQuery return false, print a warning and leave the model without
    // rows.
    QVERIFY(!db->setQuery("SELECT no_such_column FROM db_upload_data", &model));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(db->setQuery("SELECT 'ALL' UNION SELECT DISTINCT depot_name FROM db_upload_data", &model));
    // The table is empty, so the UNION gives only the literal 'ALL' row.
    QCOMPARE(model.rowCount(), 1);

    // Another helper object works on "W0" as well, even uninitialised.
    SqliteHelper other("W0-unused");
    // An uninitialised helper's setQuery is expected to run against the W0 table and count 0 rows.
    QVERIFY(other.setQuery("SELECT count(*) FROM db_upload_data", &model));
    QCOMPARE(model.data(model.index(0, 0)).toInt(), 0);

    // The value is bound to the placeholder. The query must be active even with no matching row,
    // so a caller can tell an empty result from a failed one.
    QSqlQuery rows = db->select("SELECT spectId FROM db_upload_data WHERE depot_name = ?", {"none"});
    QVERIFY(rows.isActive());
    QVERIFY(!rows.next());
}

void SqliteHelperTest::listingQueriesUseIndexes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("plan");
    // Listing must not touch the spectrum pages of every record.
    QTest::newRow("depot_list") << "SELECT 'ALL' UNION SELECT DISTINCT depot_name FROM db_upload_data"
                                << "COVERING INDEX db_upload_data_by_depot";
    QTest::newRow("group_list") << "SELECT DISTINCT groupId FROM db_upload_data" << "COVERING INDEX db_upload_data_by_group";
    QTest::newRow("one_depot") << "SELECT strftime('%d.%m.%Y %H:%M', timestamp, 'unixepoch') AS datum, spectid, "
                                  "depot_name, cast_pos, doseRate, neutron, liveTime, id FROM db_upload_data "
                                  "WHERE depot_name IS ? ORDER BY id"
                               << "COVERING INDEX db_upload_data_by_depot";
    // Finding the newest number walks the table backwards by rowid and stops after one row, so a
    // plain SCAN with no sort is expected.
    QTest::newRow("newest_number") << "SELECT spectId FROM db_upload_data ORDER BY id DESC LIMIT 1" << "SCAN db_upload_data";
}

void SqliteHelperTest::listingQueriesUseIndexes()
{
    QFETCH(QString, sql);
    QFETCH(QString, plan);
    QSqlQuery q(*db->database());
    // The listed query is prepared behind EXPLAIN QUERY PLAN; a value is bound only when the SQL
    // has a placeholder.
    QVERIFY(q.prepare("EXPLAIN QUERY PLAN " + sql));
    if (sql.contains('?'))
        q.addBindValue("D");
    QVERIFY(q.exec());
    // Column 3 of each plan row is SQLite's detail text; all rows are joined so the checks see the
    // whole plan.
    QString text;
    while (q.next())
        text += q.value(3).toString() + "\n";
    QVERIFY2(text.contains(plan), qPrintable(text));
    // A temporary B-tree for ORDER BY would mean sorting every matching row, which the index order
    // must make unneeded.
    QVERIFY2(!text.contains("TEMP B-TREE FOR ORDER BY"), qPrintable(text));
}

int main(int argc, char** argv)
{
    // Fixed zone one hour east of UTC without daylight saving.
    qputenv("TZ", "XXX-1");
    // tzset makes the C library read TZ again before the application works with local times.
    tzset();
    QCoreApplication app(argc, argv);
    SqliteHelperTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sqlitehelper.moc"
