// The database tab: stored depot records listed by depot (and group), the
// spectrum of a clicked record, and the export of the table to CSV.
#pragma once

#include <QFrame>
#include <QString>

#include <tr1/memory>

class QIODevice;
class QSqlQueryModel;
class SqliteHelper;
class Ui_browser;

class browser : public QFrame
{
    Q_OBJECT
public:
    explicit browser(QWidget* parent = nullptr);
    ~browser() override;

    // Takes the program's open database and fills the lists and the table.
    void setDb(std::tr1::shared_ptr<SqliteHelper> helper);

    // Export to the chosen file name (".csv" appended when it has another
    // ending); reports success or failure in a message box. false when
    // nothing was written.
    bool exportTo(const QString& chosenName);

    // Writes the CSV header and every record, row by row, to out. Text cells
    // that a spreadsheet would run as a formula get a leading '. false (with
    // the reason in *error) when a read or a write fails.
    static bool writeCsv(SqliteHelper& db, QIODevice& out, QString* error);

public slots:
    void listUpdate();
    void setFilter();
    void showSpectrum(int row);
    void exportDb();

private:
    Ui_browser* ui;
    std::tr1::shared_ptr<SqliteHelper> database;
    QSqlQueryModel* depotModel = nullptr;
    QSqlQueryModel* groupModel = nullptr;
    QSqlQueryModel* recordModel = nullptr;
};
