#include "SqliteHelper.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QStringList>
#include <QtEndian>
#include <QtDebug>

const char* const SqliteHelper::kConnectionName = "W0";

namespace {

// Users' existing files carry exactly this table; it must not change.
const char kCreateTable[] =
    "CREATE TABLE db_upload_data (id INTEGER PRIMARY KEY NOT NULL, timestamp INTEGER, groupId INTEGER,"
    "spectId INTEGER,spectData BLOB,liveTime INTEGER, clockTime INTEGER, fwhmCs137 FLOAT, depot_name TEXT, "
    "cast_pos TEXT, point_pos TEXT, neutron INTEGER, doseRate FLOAT,doseRateUnits INTEGER, uploaded INTEGER, "
    "serial TEXT);";

// Each row carries a 4 kB spectrum, so the columns stored after it sit on
// an overflow page: without these indexes, listing the depots or one
// depot's records would read every spectrum in the file. The first one
// covers the browser's list columns in id order within a depot. Indexes are
// not part of the table: older files gain them on open and stay readable.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS db_upload_data_by_depot ON db_upload_data "
    "(depot_name, id, groupId, timestamp, spectId, cast_pos, doseRate, neutron, liveTime)",
    "CREATE INDEX IF NOT EXISTS db_upload_data_by_group ON db_upload_data (groupId, id)",
};

const char kInsert[] =
    "INSERT INTO db_upload_data (timestamp,groupId,spectId,spectData,liveTime,clockTime,fwhmCs137,"
    "depot_name,cast_pos,point_pos,neutron,doseRate,doseRateUnits,uploaded,serial)"
    "values (?,?,?,?,?,?,?,?,?,?,?,?,?,0,?)";

// The spectrum number of the newest record, without scanning the table.
const char kLastSpectId[] = "SELECT spectId FROM db_upload_data ORDER BY id DESC LIMIT 1";

} // namespace

SqliteHelper::SqliteHelper(QString connectionName, QObject* parent)
    : SqlHelper(parent), name(connectionName)
{
}

bool SqliteHelper::initDatabase(QString fileName)
{
    addDatabase(QStringLiteral("QSQLITE"), name);
    setDatabaseName(fileName);
    if (!open()) {
        lastError = database()->lastError().text();
        qWarning() << "cannot open database" << fileName << lastError;
        return false;
    }

    std::tr1::shared_ptr<QSqlDatabase> db = database();
    if (!db->tables(QSql::Tables).contains(QStringLiteral("db_upload_data"))) {
        QSqlQuery create(*db);
        if (!create.exec(QString::fromLatin1(kCreateTable))) {
            lastError = create.lastError().text();
            qWarning() << "cannot create table db_upload_data:" << lastError;
            return false;
        }
    }
    for (const char* index : kIndexes) {
        QSqlQuery query(*db);
        // Only speed depends on them (a read-only file can do without).
        if (!query.exec(QString::fromLatin1(index)))
            qWarning() << "cannot create index:" << query.lastError().text();
    }
    return true;
}

bool SqliteHelper::insertSpectrum(int groupId, int spectId, const QList<int>& spectrum, quint64 liveTime,
                                  quint64 clockTime, float fwhmCs137, const QString& depotName,
                                  const QString& castPos, const QString& pointPos, int neutron,
                                  float doseRate, int doseRateUnits, int year, int month, int day,
                                  int hour, int minute, int second, const QString& serial, bool autoNumber)
{
    std::tr1::shared_ptr<QSqlDatabase> db = database();
    if (!db || !db->isOpen()) {
        lastError = tr("Database not connected!");
        qWarning() << "insert refused:" << lastError;
        return false;
    }

    const QDate date(year, month, day);
    const QTime time(hour, minute, second, 0);
    qint64 timestamp = 0;
    if (date.isValid() && time.isValid()) {
        const QDateTime when(date, time, Qt::LocalTime);
        if (when.isValid())
            timestamp = when.toSecsSinceEpoch();
    }

    if (autoNumber) {
        QSqlQuery last(*db);
        if (!last.exec(QString::fromLatin1(kLastSpectId))) {
            lastError = last.lastError().text();
            qWarning() << "cannot number the record:" << lastError;
            return false;
        }
        if (last.next())
            spectId = last.value(0).toInt() + 1;
    }

    QSqlQuery insert(*db);
    if (!insert.prepare(QString::fromLatin1(kInsert))) {
        lastError = insert.lastError().text();
        qWarning() << "cannot prepare the insert:" << lastError;
        return false;
    }
    // The value kinds decide how the driver hands them to SQLite; they are
    // kept as the stored files have always had them.
    insert.addBindValue(QVariant::fromValue<qint64>(timestamp));
    insert.addBindValue(groupId);
    insert.addBindValue(spectId);
    insert.addBindValue(spectrumToBlob(spectrum));
    insert.addBindValue(QVariant::fromValue<quint64>(liveTime));
    insert.addBindValue(QVariant::fromValue<quint64>(clockTime));
    insert.addBindValue(QVariant::fromValue<float>(fwhmCs137));
    insert.addBindValue(depotName);
    insert.addBindValue(castPos);
    insert.addBindValue(pointPos);
    insert.addBindValue(neutron);
    insert.addBindValue(QVariant::fromValue<float>(doseRate));
    insert.addBindValue(doseRateUnits);
    insert.addBindValue(serial);
    if (!insert.exec()) {
        lastError = insert.lastError().text();
        qWarning() << "cannot store the record:" << lastError;
        return false;
    }
    return true;
}

QByteArray SqliteHelper::spectrumToBlob(const QList<int>& spectrum)
{
    QByteArray blob(4 + 4 * spectrum.size(), Qt::Uninitialized);
    uchar* out = reinterpret_cast<uchar*>(blob.data());
    qToBigEndian<quint32>(static_cast<quint32>(spectrum.size()), out);
    out += 4;
    for (int count : spectrum) {
        qToBigEndian<qint32>(count, out);
        out += 4;
    }
    return blob;
}

QList<int> SqliteHelper::blobToSpectrum(const QByteArray& blob)
{
    // The count comes from the file: it is believed only when the blob
    // really holds that many elements.
    if (blob.size() < 4)
        return {};
    const uchar* in = reinterpret_cast<const uchar*>(blob.constData());
    const quint32 count = qFromBigEndian<quint32>(in);
    if (count > static_cast<quint32>((blob.size() - 4) / 4))
        return {};
    QList<int> spectrum;
    spectrum.reserve(static_cast<qsizetype>(count));
    in += 4;
    for (quint32 i = 0; i < count; ++i, in += 4)
        spectrum.append(qFromBigEndian<qint32>(in));
    return spectrum;
}

bool SqliteHelper::setQuery(QString sql, QSqlQueryModel* model)
{
    return setQuery(sql, QVariantList(), model);
}

bool SqliteHelper::setQuery(QString sql, const QVariantList& values, QSqlQueryModel* model)
{
    // The model needs a scrollable query: it fetches rows in batches as the
    // view scrolls and may step back.
    QSqlQuery query = run(sql, values, false);
    const bool ok = query.isActive();
    model->setQuery(std::move(query));
    if (!ok || model->lastError().isValid()) {
        if (model->lastError().isValid())
            lastError = model->lastError().text();
        qWarning() << "query failed:" << lastError;
        return false;
    }
    return true;
}

QSqlQuery SqliteHelper::select(const QString& sql, const QVariantList& values)
{
    return run(sql, values, true);
}

QSqlQuery SqliteHelper::run(const QString& sql, const QVariantList& values, bool forwardOnly)
{
    // Looked up by name, so any helper object works once "W0" is registered.
    QSqlQuery query(QSqlDatabase::database(QString::fromLatin1(kConnectionName), true));
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(sql)) {
        lastError = query.lastError().text();
        return query;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        lastError = query.lastError().text();
    return query;
}
