#include "SettingsDialog.h"

#include "Measure.h"
#include "ui_SettingsDialog.h"

#include <QDialogButtonBox>
#include <QLocale>

SettingsDialog::SettingsDialog(Measure* settings, QWidget* parent)
    : QDialog(parent), ui(new Ui_SettingsDialog), settings(settings)
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SettingsDialog::on_btn_ok_clicked);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &SettingsDialog::on_btn_cancel_clicked);

    ui->lineEdit->setText(QStringLiteral("%1").arg(settings->measTime));
    ui->lineEdit_2->setText(QStringLiteral("%1").arg(settings->drAvgLen));
    // Shortest exact text: a six-digit rendering would round the stored
    // threshold, and accepting the dialog unchanged would then alter it.
    ui->lineEdit_3->setText(QString::number(settings->doseThreshold, 'g', QLocale::FloatingPointShortest));
    ui->checkBox->setChecked(settings->autoSave);
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

void SettingsDialog::on_btn_ok_clicked()
{
    // Text that does not parse stores 0, as it always has; only the
    // averaging length is kept at one reading or more.
    settings->measTime = ui->lineEdit->text().toInt(nullptr, 10);
    settings->autoSave = ui->checkBox->isChecked();
    settings->drAvgLen = Measure::sanitizedAverageLength(ui->lineEdit_2->text().toInt(nullptr, 10));
    settings->doseThreshold = ui->lineEdit_3->text().toDouble();
}

void SettingsDialog::on_btn_cancel_clicked()
{
}
