#include "browser.h"

#include "GraphPanel.h"
#include "SqliteHelper.h"
#include "ui_browser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStringList>

namespace {

const char kAll[] = "ALL";

const char kDepotList[] = "SELECT 'ALL' UNION SELECT DISTINCT depot_name FROM db_upload_data";
// "ALL" first, so the default selection lists every group.
const char kGroupList[] =
    "SELECT g FROM (SELECT 'ALL' AS g, 0 AS k UNION SELECT DISTINCT groupId, 1 FROM db_upload_data) "
    "ORDER BY k, g";

// The row id rides along as a hidden last column: a clicked row plots its
// own spectrum even where spectrum numbers repeat.
const char kListing[] =
    "SELECT strftime('%d.%m.%Y %H:%M', timestamp, 'unixepoch') AS datum, spectid, depot_name, cast_pos, "
    "doseRate, neutron, liveTime, id FROM db_upload_data";
constexpr int kListingIdColumn = 7;

const char kSpectrumOfRecord[] = "SELECT spectData FROM db_upload_data WHERE id = ?";

const char kCsvHeader[] =
    "datum,spectId,groupId,depot_name,cast_pos,point_pos,doseRate,doseRateUnits,neutron,liveTime,"
    "clockTime,fwhmCs137,serial\n";
const char kExport[] =
    "SELECT strftime('%d.%m.%Y %H:%M:%S', timestamp, 'unixepoch') AS datum,spectId, groupId, depot_name, "
    "cast_pos, point_pos, doseRate, doseRateUnits,neutron, liveTime, clockTime, fwhmCs137, serial "
    "FROM db_upload_data ORDER BY id";

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// One CSV field: RFC 4180 quoting; a text that a spreadsheet would take for
// a formula gets a leading apostrophe. Numbers are written unchanged, so a
// negative reading stays a number.
QString csvField(const QVariant& value)
{
    QString text = value.isNull() ? QString() : value.toString();
    if (!isNumber(value) && !text.isEmpty()) {
        const QChar first = text.at(0);
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            text.prepend(u'\'');
    }
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = u'"' + text + u'"';
    }
    return text;
}

bool writeAll(QIODevice& out, const QByteArray& bytes, QString* error)
{
    if (out.write(bytes) == bytes.size())
        return true;
    if (error)
        *error = out.errorString();
    return false;
}

} // namespace

browser::browser(QWidget* parent)
    : QFrame(parent), ui(new Ui_browser), database(new SqliteHelper(QStringLiteral("W0")))
{
    ui->setupUi(this);
    connect(ui->pushButton, &QPushButton::clicked, this, &browser::setFilter);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &browser::exportDb);
    connect(ui->comboBox, &QComboBox::currentIndexChanged, this, &browser::listUpdate);
    connect(ui->comboBox_2, &QComboBox::currentIndexChanged, this, &browser::listUpdate);
    connect(ui->tableView, &QTableView::clicked, this, [this](const QModelIndex& index) { showSpectrum(index.row()); });

    ui->widget->setMode(2);
    ui->widget->setXCaption(tr("channel"));
    ui->widget->setYCaption(tr("cnts"));
}

browser::~browser()
{
    // The models' queries go before the helper: if this browser holds the
    // last reference, the helper removes the connection they run on.
    delete ui;
    delete recordModel;
    delete groupModel;
    delete depotModel;
    database.reset();
}

void browser::setDb(std::tr1::shared_ptr<SqliteHelper> helper)
{
    database = helper;
    ui->pushButton->click();
}

void browser::setFilter()
{
    if (!database)
        return;
    // Each new model replaces (and releases) the old one; installing it
    // selects the first item, which lists the records anew.
    auto* depots = new QSqlQueryModel(this);
    database->setQuery(QString::fromLatin1(kDepotList), depots);
    ui->comboBox->setModel(depots);
    delete depotModel;
    depotModel = depots;

    auto* groups = new QSqlQueryModel(this);
    database->setQuery(QString::fromLatin1(kGroupList), groups);
    ui->comboBox_2->setModel(groups);
    delete groupModel;
    groupModel = groups;
}

void browser::listUpdate()
{
    if (!database)
        return;
    QStringList conditions;
    QVariantList values;
    // The selected values travel as bound values, never as SQL text; IS also
    // matches a record stored without a depot name or group.
    if (ui->comboBox->currentIndex() >= 0 && ui->comboBox->currentText() != QLatin1String(kAll)) {
        conditions << QStringLiteral("depot_name IS ?");
        values << ui->comboBox->currentData(Qt::DisplayRole);
    }
    if (ui->comboBox_2->currentIndex() >= 0 && ui->comboBox_2->currentText() != QLatin1String(kAll)) {
        conditions << QStringLiteral("groupId IS ?");
        values << ui->comboBox_2->currentData(Qt::DisplayRole);
    }
    QString sql = QString::fromLatin1(kListing);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY id");

    auto* records = new QSqlQueryModel(this);
    database->setQuery(sql, values, records);
    ui->tableView->setModel(records);
    ui->tableView->setColumnHidden(kListingIdColumn, true);
    // Each column as wide as its longest entry, so the date stays on one line.
    ui->tableView->resizeColumnsToContents();
    delete recordModel;
    recordModel = records;
}

void browser::showSpectrum(int row)
{
    QList<int> spectrum;
    QAbstractItemModel* model = ui->tableView->model();
    if (database && model && row >= 0 && row < model->rowCount()) {
        const QVariant id = model->data(model->index(row, kListingIdColumn));
        QSqlQuery query = database->select(QString::fromLatin1(kSpectrumOfRecord), {id});
        if (query.next())
            spectrum = SqliteHelper::blobToSpectrum(query.value(0).toByteArray());
    }
    QVector<double> x(spectrum.size()), y(spectrum.size());
    for (int i = 0; i < spectrum.size(); ++i) {
        x[i] = i;
        y[i] = spectrum[i];
    }
    ui->widget->setData(x, y);
}

void browser::exportDb()
{
    if (!database)
        return;
    const QString name = QFileDialog::getSaveFileName(this, tr("Export database to CSV"), QString(),
                                                      tr("CSV files (*.csv)"));
    if (name.isEmpty())
        return;
    exportTo(name);
}

bool browser::exportTo(const QString& chosenName)
{
    if (!database)
        return false;
    QString fileName = chosenName;
    if (!fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        fileName += QStringLiteral(".csv");
        // The save dialog asked about the name as chosen, not this one.
        if (QFileInfo::exists(fileName)
            && QMessageBox::question(this, tr("Export"),
                                     tr("%1 already exists.\nDo you want to replace it?").arg(fileName),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return false;
    }

    // Written beside the target and renamed over it at the end: a failed
    // export leaves no partial file and an older export intact.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QMessageBox::critical(this, tr("Error"), tr("Cannot open file for writing."), QMessageBox::Ok);
        return false;
    }
    QString error;
    bool ok = writeCsv(*database, file, &error);
    // The last block still sits in the file's buffer. A failed flush inside
    // commit() goes unnoticed by QSaveFile (it would rename a truncated
    // file into place), so flush here and check.
    if (ok && !file.flush()) {
        ok = false;
        error = file.errorString();
    }
    if (!ok)
        file.cancelWriting();
    else if (!file.commit()) {
        ok = false;
        error = file.errorString();
    }
    if (!ok) {
        QMessageBox::critical(this, tr("Error"), tr("Cannot write file %1:\n%2").arg(fileName, error),
                              QMessageBox::Ok);
        return false;
    }
    QMessageBox::information(this, tr("Export"), tr("Databáza exportovaná do:\n%1").arg(fileName),
                             QMessageBox::Ok);
    return true;
}

bool browser::writeCsv(SqliteHelper& db, QIODevice& out, QString* error)
{
    if (!writeAll(out, QByteArray(kCsvHeader), error))
        return false;

    // Rows stream from the engine straight to the file: nothing is kept
    // beyond one block of text.
    QSqlQuery query = db.select(QString::fromLatin1(kExport));
    if (!query.isActive()) {
        if (error)
            *error = db.lastErrorText();
        return false;
    }
    constexpr int kColumns = 13;
    QByteArray block;
    QString line;
    while (query.next()) {
        line.clear();
        for (int c = 0; c < kColumns; ++c) {
            if (c)
                line += u',';
            line += csvField(query.value(c));
        }
        line += u'\n';
        block += line.toUtf8();
        if (block.size() >= 64 * 1024) {
            if (!writeAll(out, block, error))
                return false;
            block.clear();
        }
    }
    if (query.lastError().isValid()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return writeAll(out, block, error);
}
