/*
 * Lays out one depot's position buttons in a 15-column grid and opens the shared measurement
 * dialog for the clicked position. buildDepot fills the grid from positionNames and the cell
 * masks. setDb creates the dialog. connectDialog wires the spectrometer's spectrum and total
 * signals to that dialog, whichever of setDb and setProtocols comes last. Both click slots pass
 * through canMeasure, run the dialog modally and turn the button green when it is accepted.
 */
#include "Depot.h"

#include "ui_Depot.h"

#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>

#include "device/M17Protocol.h"
#include "Measure.h"
#include "SqliteHelper.h"
#include "depot_dialog.h"
#include "protocols/M52Protocol.h"

namespace {

// Odd rows have 6 push cells (columns 1, 3, 5, 9, 11, 13) and even rows have 7 radio cells (0, 2,
// 4, 7, 10, 12, 14); every other cell gets a spacer.
constexpr int kColumns = 15;

// Which cells of a row hold a button: push rows (odd) and radio rows (even).
constexpr bool kPushCell[kColumns] = {false, true,  false, true,  false, true,  false, false,
                                      false, true,  false, true,  false, true,  false};
constexpr bool kRadioCell[kColumns] = {true,  false, true,  false, true,  false, false, true,
                                       false, false, true,  false, true,  false, true};

// rows counts both kinds of row: A's 21 rows give 10 push rows (60 names) and 11 radio rows (77
// numbers), and C's 45 rows give 22 push rows (132 names) and 23 radio rows (161 numbers).
struct Variant
{
    const char* depotName;
    int rows;
};
constexpr Variant kVariantA = {"HPVA_A", 21};
constexpr Variant kVariantC = {"HPVA_C", 45};

const Variant& variantOf(int variant)
{
    // Any value other than 0 selects C.
    return variant == 0 ? kVariantA : kVariantC;
}

// Depot A, one row per grid push row: the left half holds 31 to 60, the
// right half 1 to 30; odd numbers in the first row of a pair, falling from
// left to right.
constexpr int kDepotA[10][6] = {
    {35, 33, 31, 5, 3, 1},    {36, 34, 32, 6, 4, 2},    {41, 39, 37, 11, 9, 7},
    {42, 40, 38, 12, 10, 8},  {47, 45, 43, 17, 15, 13}, {48, 46, 44, 18, 16, 14},
    {53, 51, 49, 23, 21, 19}, {54, 52, 50, 24, 22, 20}, {59, 57, 55, 29, 27, 25},
    {60, 58, 56, 30, 28, 26},
};

} // namespace

// The helper created here is replaced by setDb; until then settings and dialog are null, so a
// click stops in canMeasure.
Depot::Depot(QWidget* parent)
    : QFrame(parent), ui(new Ui_Depot), database(new SqliteHelper(QStringLiteral("W0")))
{
    ui->setupUi(this);
}

Depot::~Depot()
{
    // The dialog is a child; it goes with the frame.
    delete ui;
}

QStringList Depot::positionNames(int variant)
{
    QStringList names;
    if (variant == 0) {
        for (const auto& row : kDepotA)
            for (int number : row)
                names << QStringLiteral("A%1").arg(number);
        // A reads kDepotA row by row, so the first six names are A35, A33, A31, A5, A3, A1.
        return names;
    }
    // Depot C: push row k holds C(6k+6) down to C(6k+1).
    for (int k = 0; k < 22; ++k)
        for (int j = 6; j >= 1; --j)
            names << QStringLiteral("C%1").arg(6 * k + j);
    return names;
}

void Depot::buildDepot(int variant)
{
    const Variant& v = variantOf(variant);
    // name is appended to, so it holds just the depot name only after a single call.
    name += QLatin1String(v.depotName);
    const QStringList names = positionNames(variant);

    grid = new QGridLayout;
    QFont font(QStringLiteral("Arial"), 8);

    // These counters are members; resetting them makes radio numbers start at 1 and names start at
    // the first entry.
    nextNumber = 1;
    row = 0;
    nextName = 0;
    // Row 0 gets radios 1 to 7, row 1 gets push buttons A35, A33, A31, A5, A3, A1, and row 2
    // continues with radios 8 to 14.
    for (row = 0; row < v.rows; ++row) {
        const bool pushRow = row % 2 == 1;
        for (column = 0; column < kColumns; ++column) {
            // The nextName check keeps the index within names if the masks offer more push cells
            // than there are names.
            if (pushRow && kPushCell[column] && nextName < names.size()) {
                auto* button = new QPushButton;
                button->setText(names.at(nextName++));
                button->setFixedSize(50, 18);
                button->setFont(font);
                connect(button, &QPushButton::clicked, this, &Depot::OnBtnClicked);
                pushBtns.push_back(button);
                grid->addWidget(button, row, column, Qt::AlignHCenter);
            } else if (!pushRow && kRadioCell[column]) {
                auto* button = new QRadioButton;
                button->setText(QString::number(nextNumber++));
                button->setFixedSize(60, 14);
                button->setFont(font);
                connect(button, &QRadioButton::clicked, this, &Depot::OnRadBtnClicked);
                radioBtns.push_back(button);
                grid->addWidget(button, row, column, Qt::AlignHCenter);
            } else {
                // Spacers give empty cells a width, so the button columns stay aligned.
                grid->addItem(new QSpacerItem(80, 18, QSizePolicy::Minimum, QSizePolicy::Minimum),
                              row, column);
            }
        }
    }

    inner = new QWidget;
    inner->setLayout(grid);
    outer = new QGridLayout;
    outer->addWidget(inner);
    setLayout(outer);
}

void Depot::setDb(std::tr1::shared_ptr<SqliteHelper> db, Measure* settings_)
{
    database = db;
    // The dialog copies some settings when it is built and keeps the pointer:
    // other settings need a dialog of their own.
    if (dlg && settings_ != settings) {
        // Deleting the dialog ends its connections. Clearing connectedProtocol defeats
        // connectDialog's early return, so the new dialog gets wired.
        delete dlg;
        dlg = nullptr;
        connectedProtocol = nullptr;
    }
    settings = settings_;
    // This also covers the first call, when no dialog exists yet.
    if (!dlg) {
        dlg = new depot_dialog(settings, this);
        connectDialog();
    }
    // The dialog receives the helper on every call, including when it is kept.
    dlg->setSqlHelper(database);
}

void Depot::setProtocols(std::tr1::shared_ptr<M17Protocol> common_,
                         std::tr1::shared_ptr<M52Protocol> spectrometer_)
{
    common = common_;
    spectrometer = spectrometer_;
    connectDialog();
}

void Depot::connectDialog()
{
    // Both hand-overs (dialog and protocol) can come in either order.
    if (!dlg)
        return;
    // When the same protocol is already wired with both connections live, returning here stops
    // each record from reaching the dialog twice.
    if (connectedProtocol == spectrometer.get() && spectrumConnection && totalConnection)
        return;
    // The old connections are dropped first, so a replaced protocol no longer reaches the dialog.
    disconnect(spectrumConnection);
    disconnect(totalConnection);
    connectedProtocol = nullptr;
    // Without a spectrometer the dialog stays unconnected until a later setProtocols supplies one.
    if (!spectrometer)
        return;
    spectrumConnection = connect(spectrometer.get(), &M52Protocol::spectrumData, dlg,
                                 &depot_dialog::onSpectrumData, Qt::AutoConnection);
    totalConnection = connect(spectrometer.get(), &M52Protocol::totalData, dlg,
                              &depot_dialog::OnDevTotalData, Qt::AutoConnection);
    connectedProtocol = spectrometer.get();
}

void Depot::setDatabaseProblem(const QString& text)
{
    databaseProblem = text;
}

void Depot::instrumentLost()
{
    if (dlg)
        dlg->instrumentLost();
}

bool Depot::canMeasure()
{
    if (settings && dlg)
        return true;
    // With no problem text the click just returns false silently.
    if (!databaseProblem.isEmpty())
        QMessageBox::critical(this, tr("Error"), databaseProblem, QMessageBox::Ok);
    return false;
}

void Depot::OnBtnClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    // Push positions also need a spectrometer; radio positions do not.
    if (!button || !canMeasure() || !spectrometer)
        return;

    // Red marks the position while the modal dialog runs. After a rejection it stays red; on
    // acceptance the style sheet paints it green.
    QPalette palette = button->palette();
    palette.setBrush(QPalette::All, QPalette::Button, QBrush(Qt::red, Qt::SolidPattern));
    button->setAutoFillBackground(true);
    button->setPalette(palette);
    button->update();

    // The title is the depot name plus the button text, e.g. "HPVA_A A35".
    emit dlg->sg_show_d_dialog(QStringLiteral("%1 %2").arg(name, button->text()));
    if (dlg->exec() == QDialog::Accepted)
        button->setStyleSheet(QStringLiteral("QPushButton {color: black; background-color: green; }"));
}

void Depot::OnRadBtnClicked()
{
    auto* button = qobject_cast<QRadioButton*>(sender());
    if (!button || !canMeasure())
        return;

    // For a radio position the title carries its number, e.g. "HPVA_C 1".
    emit dlg->sg_show_d_dialog(QStringLiteral("%1 %2").arg(name, button->text()));
    if (dlg->exec() == QDialog::Accepted)
        button->setStyleSheet(QStringLiteral("QRadioButton {color: black; background-color: #00ff00; }"));
}
