// One depot as a grid of position buttons: named positions are push buttons,
// the numbered positions between them radio buttons. A click opens the
// depot's measurement dialog for that position; a position whose dialog was
// closed with OK turns green for the rest of the run.
#pragma once

#include <QFrame>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <tr1/memory>
#include <vector>

class depot_dialog;
class M17Protocol;
class M52Protocol;
class Measure;
class QGridLayout;
class QPushButton;
class QRadioButton;
class SqliteHelper;
class Ui_Depot;

class Depot : public QFrame
{
    Q_OBJECT
public:
    explicit Depot(QWidget* parent = nullptr);
    ~Depot() override;

    // Builds the grid of variant 0 (depot "HPVA_A", 21 rows) or any other
    // variant ("HPVA_C", 45 rows). Called once, right after construction.
    void buildDepot(int variant);
    // The program's database and settings; creates the measurement dialog
    // (anew when other settings are given). The settings stay owned by the
    // caller and must outlive the frame.
    void setDb(std::tr1::shared_ptr<SqliteHelper> db, Measure* settings);
    // The first device's protocols, handed over at every connection. The
    // dialog receives each record of a protocol once, however often it is
    // handed over; a replaced protocol no longer reaches the dialog.
    void setProtocols(std::tr1::shared_ptr<M17Protocol> common,
                      std::tr1::shared_ptr<M52Protocol> spectrometer);

    // The database could not be used: a click on a position says this (the
    // text names the file) instead of doing nothing.
    void setDatabaseProblem(const QString& text);
    // The first device's connection ended: a running measurement stops.
    void instrumentLost();

    // The push-button texts of a variant in creation order.
    static QStringList positionNames(int variant);

    QString depotName() const { return name; }
    depot_dialog* dialog() const { return dlg; }
    const std::vector<QPushButton*>& pushButtons() const { return pushBtns; }
    const std::vector<QRadioButton*>& radioButtons() const { return radioBtns; }
    QGridLayout* gridLayout() const { return grid; }

private slots:
    void OnRadBtnClicked();
    void OnBtnClicked();

private:
    void connectDialog();
    // True when the dialog can open; otherwise says why when it is known.
    bool canMeasure();

    Ui_Depot* ui;
    int column = 0;
    int row = 0;
    int nextName = 0;
    int nextNumber = 1;
    std::vector<QPushButton*> pushBtns;
    std::vector<QRadioButton*> radioBtns;
    QGridLayout* grid = nullptr;
    QWidget* inner = nullptr;
    QGridLayout* outer = nullptr;
    std::tr1::shared_ptr<SqliteHelper> database;
    std::tr1::shared_ptr<M17Protocol> common;
    std::tr1::shared_ptr<M52Protocol> spectrometer;
    QString name;
    Measure* settings = nullptr;
    depot_dialog* dlg = nullptr;
    QString databaseProblem;
    // The dialog's two connections to the current spectrometer protocol.
    QMetaObject::Connection spectrumConnection;
    QMetaObject::Connection totalConnection;
    M52Protocol* connectedProtocol = nullptr;
};
