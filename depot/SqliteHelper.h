// The measurement database: SQLite file with the table db_upload_data, used
// through the named connection the helper registers ("W0" in this program).
#pragma once

#include "SqlHelper.h"

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
#include <QVariantList>

class QSqlQueryModel;

class SqliteHelper : public SqlHelper
{
    Q_OBJECT
public:
    explicit SqliteHelper(QString connectionName = QStringLiteral("W0"), QObject* parent = nullptr);

    // Opens (or creates) the file and creates db_upload_data when missing.
    // false when the file cannot be opened or the table cannot be created.
    bool initDatabase(QString fileName) override;

    // Stores one depot record. With autoNumber the spectrum number follows
    // the newest record's (spectId is used for the first record only).
    // false when nothing was stored; lastErrorText() says why.
    bool insertSpectrum(int groupId, int spectId, const QList<int>& spectrum, quint64 liveTime,
                        quint64 clockTime, float fwhmCs137, const QString& depotName,
                        const QString& castPos, const QString& pointPos, int neutron,
                        float doseRate, int doseRateUnits, int year, int month, int day,
                        int hour, int minute, int second, const QString& serial, bool autoNumber);

    // The stored spectrum format: element count, then the counts, each a
    // 32-bit big-endian integer. A blob that is short or whose count does
    // not fit its length decodes to an empty spectrum.
    static QByteArray spectrumToBlob(const QList<int>& spectrum);
    static QList<int> blobToSpectrum(const QByteArray& blob);

    // Runs a constant query into the model on the connection "W0".
    bool setQuery(QString sql, QSqlQueryModel* model);
    // The same with positional values bound to the query's '?' marks; outside
    // text never becomes part of the SQL.
    bool setQuery(QString sql, const QVariantList& values, QSqlQueryModel* model);
    // A forward-only query with bound values, executed on "W0", for reading
    // large results row by row; check isActive() (lastErrorText() on failure).
    QSqlQuery select(const QString& sql, const QVariantList& values = QVariantList());

    // The error of the last failed operation of this helper.
    QString lastErrorText() const { return lastError; }

    static const char* const kConnectionName;

private:
    QSqlQuery run(const QString& sql, const QVariantList& values, bool forwardOnly);

    QString name;
    QString lastError;
};
