/*
 * Runs an M52 survey download. The start button first reads the device's list of stored survey
 * indices. It then checks the day or hour limit and reads one record per index, from the end of
 * the list backwards, emitting addMapPoint for each valid point. Between records it updates the
 * progress bar and handles pending events, so a reject() that clears running stops the loop. The
 * limit fields and the chosen mode come from QSettings at construction and are written back only
 * after a walk that ends normally.
 */
#include "DownloadDialog.h"

#include "ui_DownloadDialog.h"

#include "protocols/M52Protocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>

#include <cstring>
#include <vector>

namespace {

// These numbers are stored as "SelectDelta" and matched in the constructor, so renumbering them
// changes what saved settings select.
enum SelectMode { SelectAll = 0, SelectDays = 1, SelectHours = 2 };

const int kMaxDays = 365;
const int kMaxHours = 1000;

// A decimal integer in 32 bits; anything else is invalid.
int parseCount(const QString& text, bool* ok)
{
    // Hex, fractional or out-of-range text sets ok to false.
    return text.toInt(ok, 10);
}

// One arrow click: steps the value of its row while that row is chosen and
// holds a number, kept within [1, maximum].
void step(QRadioButton* row, QLineEdit* edit, int delta, int maximum)
{
    // An arrow acts only on the chosen row, and a field that does not parse is left untouched.
    if (!row->isChecked())
        return;
    bool ok = false;
    const int value = parseCount(edit->text(), &ok);
    if (!ok)
        return;
    // The sum is widened to 64 bits so a value near the int maximum cannot overflow. For example,
    // 0 with delta -1 becomes 1, and 5000 days with delta +1 becomes 365.
    const qint64 next = qBound(qint64(1), qint64(value) + delta, qint64(maximum));
    edit->setText(QString::number(next));
}

} // namespace

DownloadDialog::DownloadDialog(QWidget* parent, std::tr1::shared_ptr<M52Protocol> protocol,
                               int devNum)
    : QDialog(parent), ui(new Ui_DownloadDialog), protocol(protocol), running(false),
      deviceNumber(devNum)
{
    ui->setupUi(this);
    ui->btn_days_down->setIcon(QIcon(QStringLiteral(":/icons/left_arrow.png")));
    ui->btn_hours_down->setIcon(QIcon(QStringLiteral(":/icons/left_arrow.png")));
    ui->btn_days_up->setIcon(QIcon(QStringLiteral(":/icons/right_arrow.png")));
    ui->btn_hours_up->setIcon(QIcon(QStringLiteral(":/icons/right_arrow.png")));
    ui->progressBar->setValue(0);
    ui->btn_start->setEnabled(true);

    QSettings settings;
    // Missing keys leave the fields empty and select mode 0, the all-records mode.
    ui->edit_days->setText(settings.value(QStringLiteral("DaysDelta")).toString());
    ui->edit_hours->setText(settings.value(QStringLiteral("HoursDelta")).toString());
    // An unknown stored mode leaves the radio buttons as the form set them.
    switch (settings.value(QStringLiteral("SelectDelta"), 0).toInt()) {
    case SelectAll:
        ui->radioButton_all->setChecked(true);
        break;
    case SelectDays:
        ui->radioButton_days->setChecked(true);
        break;
    case SelectHours:
        ui->radioButton_hours->setChecked(true);
        break;
    default:
        break;
    }
}

DownloadDialog::~DownloadDialog()
{
    delete ui;
}

void DownloadDialog::reject()
{
    // The download loop polls this flag after processing events, so clearing it here stops the
    // walk.
    running = false;
    QDialog::reject();
}

void DownloadDialog::on_btn_cancel_clicked()
{
    reject();
}

void DownloadDialog::on_btn_start_clicked()
{
    ui->progressBar->setValue(0);
    ui->btn_start->setEnabled(false);

    // The buffer holds M52MaxSurveyIndices zero-filled 4-byte slots.
    std::vector<char> list(size_t(M52MaxSurveyIndices) * 4, 0);
    int announced = 0, bytesRead = 0;
    if (!protocol
        || !protocol->readFile(M52SurveyIndexList, 0, 1, M52MaxSurveyIndices, 0, 0, &announced,
                               nullptr, nullptr, list.data(), int(list.size()), &bytesRead)) {
        QMessageBox::critical(this, tr("Error"), tr("Download survey indices failed!"));
        return;
    }
    // Only indices that really arrived are visited, never more than the list holds.
    const int count = m52SurveyIndexCount(announced, bytesRead);

    const int mode = ui->radioButton_hours->isChecked() ? SelectHours
                     : ui->radioButton_days->isChecked() ? SelectDays
                                                         : SelectAll;
    bool daysOk = false, hoursOk = false;
    const int days = parseCount(ui->edit_days->text(), &daysOk);
    const int hours = parseCount(ui->edit_hours->text(), &hoursOk);
    // Only the chosen row must parse. The other value is still saved at the end, as 0 if it was
    // invalid.
    if ((mode == SelectDays && !daysOk) || (mode == SelectHours && !hoursOk)) {
        QMessageBox::critical(this, tr("Error"), tr("Wrong value!"));
        return;
    }

    running = true;
    SurveyRecord record;
    for (int i = 0; i < count; ++i) {
        // The walk runs backwards: i = 0 reads the slot at byte offset 4 * (count - 1).
        const qint32 index = wire::readLE<qint32>(
            reinterpret_cast<const unsigned char*>(list.data()) + 4 * size_t(count - 1 - i));
        // Clearing the buffer stops a short read from keeping bytes of the previous record.
        std::memset(record.bytes, 0, sizeof record.bytes);
        if (!protocol->readFile(M52SurveyRecordObject, 0, index, 1, 0, 0, nullptr, nullptr,
                                nullptr, record.bytes, int(sizeof record.bytes), nullptr)) {
            // A record that did not arrive would look like one from 1970 and
            // end the download as if it were complete: say so instead.
            running = false;
            QMessageBox::critical(this, tr("Error"), tr("Download survey record failed!"));
            return;
        }

        const QDateTime taken = QDateTime::fromSecsSinceEpoch(qint64(record.time()));
        const QDateTime now = QDateTime::currentDateTime();
        // The first record beyond the limit ends the walk as complete. With days = 7, a record 8
        // days old stops it. Hours use integer division, so a record 2 h 59 min old counts as 2
        // hours.
        if (mode == SelectDays && taken.daysTo(now) > days)
            break;
        if (mode == SelectHours && taken.secsTo(now) / 3600 > hours)
            break;

        const int points = record.pointCount();
        for (int j = 0; j < points; ++j) {
            if (record.point_valid(j) == 0)
                continue;
            emit addMapPoint(record.latitude(j), record.longitude(j), record.altitude(j),
                             float(record.count_rate(j)), record.dose_rate(j), record.dose_unit(),
                             deviceNumber);
        }

        // Progress reflects records finished before this one: at i = 3 of 10 it shows 30.
        ui->progressBar->setValue(int(100.0f * float(i) / float(count)));
        // This lets Cancel, Escape or the close button run reject() while the loop is busy.
        QCoreApplication::processEvents();
        // The last index leaves the loop before the running check and goes on to save and accept.
        if (i == count - 1)
            break;
        if (!running)
            return; // cancelled: the dialog is rejected already, nothing is saved
    }

    running = false;
    ui->progressBar->setValue(100);
    QSettings settings;
    settings.setValue(QStringLiteral("DaysDelta"), days);
    settings.setValue(QStringLiteral("HoursDelta"), hours);
    settings.setValue(QStringLiteral("SelectDelta"), mode);
    accept();
}

void DownloadDialog::on_btn_hours_down_clicked()
{
    step(ui->radioButton_hours, ui->edit_hours, -1, kMaxHours);
}

void DownloadDialog::on_btn_hours_up_clicked()
{
    step(ui->radioButton_hours, ui->edit_hours, +1, kMaxHours);
}

void DownloadDialog::on_btn_days_down_clicked()
{
    step(ui->radioButton_days, ui->edit_days, -1, kMaxDays);
}

void DownloadDialog::on_btn_days_up_clicked()
{
    step(ui->radioButton_days, ui->edit_days, +1, kMaxDays);
}
