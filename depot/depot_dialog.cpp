/*
 * A measurement dialog for one depot position. While shown, it takes once-a-second total records
 * in OnDevTotalData, which fill a dose and neutron ring, keep a window average and may store
 * automatically, and 1024-channel spectra in onSpectrumData, which are added into sumSpec.
 * measure() starts a run that onSpectrumData counts down per spectrum and ends at zero or at a
 * dose threshold; instrumentLost ends it as interrupted. add_to_SQL writes the sum to the database
 * and to an .spc file, and the file slots save and load the sum through the spectrum_file
 * functions. The clock ticks only while the dialog is shown; file dialogs and stores stop it, and
 * resumeClock restarts it.
 */
#include "depot_dialog.h"

#include "ui_depot_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Measure.h"
#include "SqliteHelper.h"
#include "format.h"
#include "spectrum_file.h"

namespace {

// The strings are only marked for translation here; tr() translates them where the file dialogs
// use them.
const char kFileFilter[] = QT_TRANSLATE_NOOP("depot_dialog", "spectrum files(*.spc)");
const char kFileCaption[] = QT_TRANSLATE_NOOP("depot_dialog", "open spectrum file");

// The averaging window holds one record a second; a day of them is more than
// any depot position is measured for. A mistyped longer window would make the
// rings reserve gigabytes and end the program when a position is opened.
constexpr int kMaxAverageLength = 24 * 60 * 60;

// A valid file is about 12 kB; what lies past this cannot hold a channel line.
constexpr qint64 kMaxReadBytes = 4 * 1024 * 1024;

QString startDirectory()
{
    // The automatic stores land in the working directory; so do the user's.
    return QDir::currentPath();
}

// Replaces each UTF-16 unit that is not an ASCII letter, digit, '_' or '-' with '_', keeping the
// length: "B/3 é" becomes "B_3__". A character outside the basic plane is two units and so becomes
// two underscores.
QString fileNamePart(const QString& text)
{
    QString part = text;
    for (QChar& c : part) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return part;
}

// Clamps to int's range instead of letting the narrowing cast wrap: 3000000000 gives 2147483647,
// and -3000000000 gives -2147483648.
int saturatedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// The database keeps the time sums as unsigned integers; a sum read from a
// damaged file may be negative or huge, which a plain cast would not survive.
quint64 wholeTime(double seconds)
{
    // The negated comparison also sends NaN to 0, because every comparison with NaN is false.
    if (!(seconds > 0))
        return 0;
    if (seconds >= 18446744073709549568.0) // the largest double below 2^64
        return std::numeric_limits<quint64>::max();
    // Below the bound the cast truncates toward zero: 12.9 seconds become 12.
    return quint64(seconds);
}

QVector<double> channelAxis()
{
    QVector<double> x(kSpcChannels);
    for (int i = 0; i < kSpcChannels; ++i)
        x[i] = i;
    return x;
}

// Joins formatDose's number and unit text with a per-hour suffix: number N and unit text U give "N
// U/hr".
QString rateText(float value, int unit)
{
    QString number;
    QString unitText;
    formatDose(value, unit, number, unitText);
    return QStringLiteral("%1 %2/hr").arg(number, unitText);
}

} // namespace

// The dialog starts with its own helper named "W0"; setSqlHelper replaces it with the program's
// shared one.
depot_dialog::depot_dialog(Measure* settings_, QWidget* parent)
    : QDialog(parent),
      ui(new Ui_depot_dialog),
      clock(new QTimer),
      database(new SqliteHelper(QStringLiteral("W0"))),
      settings(settings_)
{
    // One tick a second updates the date and time line through show_time; the timer starts only in
    // showEvent.
    clock->setInterval(1000);
    ui->setupUi(this);
    connect(clock.get(), &QTimer::timeout, this, &depot_dialog::show_time);
    resetBuffers();

    connect(this, &depot_dialog::sg_show_d_dialog, this, &depot_dialog::show_d_dialog);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &depot_dialog::load_from_file);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &depot_dialog::save_to_file);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &depot_dialog::add_to_SQL);
    connect(ui->pushButton, &QPushButton::clicked, this, &depot_dialog::measure);

    ui->widget->setMode(2);
    ui->widget->setXCaption(QStringLiteral("channel"));
    ui->widget->setYCaption(QStringLiteral("cnts"));

    if (settings) {
        measLength = settings->measTime;
        doseThreshold = settings->doseThreshold;
        ui->checkBox->setChecked(settings->autoSave);
    }
    // Save stays disabled until a measurement finishes or a file is loaded. Measure stays disabled
    // until the first automatic store.
    ui->pushButton_2->setEnabled(false);
    ui->pushButton->setEnabled(false);
    measuring = false;
}

depot_dialog::~depot_dialog()
{
    delete ui;
}

void depot_dialog::setSqlHelper(std::tr1::shared_ptr<SqliteHelper> helper)
{
    database = helper;
}

int depot_dialog::averageLength() const
{
    // The configured window length after Measure's sanitizing, capped at one day of records; it
    // asks for 1 when there are no settings.
    return std::min(Measure::sanitizedAverageLength(settings ? settings->drAvgLen : 1), kMaxAverageLength);
}

// Also clears autoStored, so a position shown again can store automatically once more.
void depot_dialog::resetBuffers()
{
    const int length = averageLength();
    windowCount = 0;
    ringIndex = 0;
    doseRing = QList<double>(length, 0.0);
    neutronRing = QList<int>(length, 0);
    autoStored = false;
    neutronSumValue = 0;
    clearSum();
}

void depot_dialog::clearSum()
{
    sumSpec = QList<int>(kSpcChannels, 0);
    summedSpectra = 0;
    totalCnt = 0;
    liveSum = 0;
    clockSum = 0;
}

void depot_dialog::plotSum()
{
    QVector<double> y(kSpcChannels);
    for (int i = 0; i < kSpcChannels; ++i)
        y[i] = sumSpec.at(i);
    ui->widget->setData(channelAxis(), y);
}

void depot_dialog::clearPlot()
{
    resetBuffers();
    ui->widget->setData(channelAxis(), QVector<double>(kSpcChannels, 0.0));
    ui->cntsL->setText(tr("Total: "));
    ui->deadtimeL->setText(tr("Dead Time: "));
}

// Every showing starts a fresh position: the sum and window are emptied, the countdown and the
// dose are reset, and an interruption left from an earlier position is forgotten, so add_to_SQL
// does not refuse the new one.
void depot_dialog::showEvent(QShowEvent* event)
{
    clearPlot();
    remaining = measLength;
    interrupted = false;
    doseAcc = 0;
    shown = true;
    clock->start();
    QDialog::showEvent(event);
}

void depot_dialog::hideEvent(QHideEvent* event)
{
    shown = false;
    clock->stop();
    QDialog::hideEvent(event);
}

void depot_dialog::resumeClock()
{
    // Only a shown dialog runs its clock; a store made while hidden must not
    // leave it ticking.
    if (shown)
        clock->start();
}

void depot_dialog::show_d_dialog(QString text)
{
    setWindowTitle(text);
    ui->status->setText(tr("Acquiring ..."));
}

void depot_dialog::show_time()
{
    ui->Date_Time->setText(
        QDateTime::currentDateTime().toString(QStringLiteral("dd - MM - yyyy   hh : mm : ss")));
}

// Stores the record's dose rate and neutron count in the ring slot at ringIndex. During a
// measurement it adds rate/3600 to the accumulated dose, so a per-hour rate of 3.6 adds 0.001 per
// record. It then recomputes the average and the neutron sum for the labels. The window restarts
// after length+1 records: with a length of 3, the fourth record makes windowCount 4, resets it to
// 0 and may trigger the automatic store.
void depot_dialog::OnDevTotalData(std::tr1::shared_ptr<M52_total_data> totData)
{
    if (!shown || !totData)
        return;
    const int length = averageLength();
    if (doseRing.size() != length) {
        // The setting changed since the rings were sized: start a new window.
        doseRing = QList<double>(length, 0.0);
        neutronRing = QList<int>(length, 0);
        windowCount = 0;
        ringIndex = 0;
    }

    unitSelector = totData->doseUnit();
    const float rate = totData->dose_rate();
    doseRing[ringIndex] = double(rate);
    neutronRing[ringIndex] = saturatedInt(qint64(totData->nps()));
    if (measuring)
        doseAcc += double(rate / 3600.0f);

    ++windowCount;
    if (++ringIndex >= length)
        ringIndex = 0;

    if (windowCount > length) {
        windowCount = 0;
        // Without a spectrum yet there is nothing to store: the next full
        // window tries again.
        if (!autoStored && ui->checkBox->isChecked() && summedSpectra > 0) {
            // Set before the store: its message boxes run an event loop in
            // which the next records arrive, and one of them could restart
            // the window and store a second time.
            autoStored = true;
            add_to_SQL();
            // Measure becomes usable only after this first automatic store of the position.
            ui->pushButton->setEnabled(true);
        }
    }

    // Sums in 64 bits and clamps afterwards, so many large counts give int's maximum rather than a
    // wrapped value.
    qint64 neutrons = 0;
    double rates = 0;
    for (int i = 0; i < windowCount; ++i) {
        neutrons += neutronRing.at(i);
        rates += doseRing.at(i);
    }
    neutronSumValue = saturatedInt(neutrons);
    // The record that restarts the window leaves it empty: its average is 0,
    // like its neutron sum, not 0/0 (a store then would write "nan").
    drAverage = windowCount > 0 ? rates / windowCount : 0.0;

    ui->d_rate->setText(tr("Dose Rate: ") + rateText(rate, unitSelector));
    ui->d_rate_avg->setText(tr("DR Average: ") + rateText(float(drAverage), unitSelector));
    QString number;
    QString unitText;
    formatDose(float(neutronSumValue), unitSelector, number, unitText);
    ui->ne_sum->setText(tr("Neutron Sum: ") + QStringLiteral("%1").arg(number));
}

// Adds one spectrum into the sum: the live and clock times add up, each channel adds with
// saturation, the total is recomputed from all channels and the plot is redrawn. Spectra with
// another channel count are dropped. During a measurement each spectrum counts down remaining, and
// the run ends at 0 or once the accumulated dose passes the threshold.
void depot_dialog::onSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum)
{
    if (!shown || !spectrum)
        return;
    if (spectrum->channels() != kSpcChannels)
        return;
    // The dead time shown is that of the latest spectrum. It is updated even when the spectrum is
    // not added.
    deadTimePercent = spc_file_dead_time(double(spectrum->liveTime()), double(spectrum->clockTime()));
    // After the automatic store the sum stays frozen until a measurement starts, so the plot keeps
    // showing what was stored.
    if (!measuring && autoStored)
        return;

    liveSum += double(spectrum->liveTime());
    clockSum += double(spectrum->clockTime());
    const DataType& data = spectrum->data();
    const int n = std::min<int>(kSpcChannels, int(data.size()));
    for (int i = 0; i < n; ++i) {
        // Channels saturate at the stored type's limit instead of wrapping.
        sumSpec[i] = saturatedInt(qint64(sumSpec.at(i)) + qint64(data.at(i)));
    }
    ++summedSpectra;
    totalCnt = 0;
    for (int count : std::as_const(sumSpec))
        totalCnt += count;
    plotSum();

    if (measuring) {
        --remaining;
        if (remaining == 0 || doseAcc > doseThreshold)
            finishMeasurement();
    }
    updateInfoLabels();
}

// Ends a run by its own count or dose. Unlike instrumentLost, it enables Save and leaves
// interrupted false, so the sum can be stored.
void depot_dialog::finishMeasurement()
{
    measuring = false;
    ui->pushButton->setText(tr("Measure ON"));
    ui->pushButton_2->setEnabled(true);
    ui->status->setText(tr("Measured OK"));
}

void depot_dialog::updateInfoLabels()
{
    ui->deadtimeL->setText(tr("Dead Time: ") + QStringLiteral("%1 %").arg(deadTimePercent, 0, 'g', 6));
    ui->cntsL->setText(tr("Total: ") + QStringLiteral("%1 ").arg(totalCnt));
    ui->measTime->setText(tr("Meas Time: ")
                          + QStringLiteral("%1 s / %2 s").arg(remaining).arg(measLength));
}

// Toggles. A second press stops the run without finishing it and leaves Save disabled. A start
// clears the sum, so only this run's spectra are counted.
void depot_dialog::measure()
{
    if (measuring) {
        ui->pushButton->setText(tr("Measure ON"));
        measuring = false;
        return;
    }
    ui->pushButton->setText(tr("Measure OFF"));
    ui->pushButton_2->setEnabled(false);
    ui->status->setText(tr("Measuring ..."));
    measuring = true;
    interrupted = false;
    remaining = measLength;
    doseAcc = 0;
    clearSum();
}

void depot_dialog::instrumentLost()
{
    if (!measuring) {
        if (shown)
            ui->status->setText(tr("Instrument connection lost"));
        return;
    }
    measuring = false;
    // add_to_SQL refuses the partial sum until a new measurement, a new showing or a loaded file
    // clears this.
    interrupted = true;
    ui->pushButton->setText(tr("Measure ON"));
    ui->pushButton_2->setEnabled(false);
    ui->status->setText(tr("Measurement stopped: instrument connection lost"));
}

// Keeping empty parts means doubled blanks do not move the ends: "Hall  B3" gives "Hall" and "B3",
// and "A B C" gives "A" and "C". split returns at least one part, so first() and last() always
// have one to read.
void depot_dialog::splitTitle(const QString& title, QString* depotName, QString* position)
{
    const QStringList parts = title.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (depotName)
        *depotName = parts.first();
    if (position)
        *position = parts.last();
}

// "Hall" and "B3" give "HallB3", then the 14 digits of the time and ".spc"; no separator is put
// between the parts.
QString depot_dialog::autoFileName(const QString& depotName, const QString& position,
                                   const QDateTime& when)
{
    return fileNamePart(depotName) + fileNamePart(position)
        + when.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".spc");
}

// Stores the sum as one database record and writes it to an automatically named .spc file. The
// checks run in order: no database, a running measurement, an interrupted one, or an empty sum
// each end with an error box and store nothing.
void depot_dialog::add_to_SQL()
{
    QString depotName;
    QString position;
    splitTitle(windowTitle(), &depotName, &position);
    const QDateTime now = QDateTime::currentDateTime();

    if (!database) {
        QMessageBox::critical(this, tr("Error"), tr("Database not connected!"), QMessageBox::Ok);
        if (measuring)
            QMessageBox::critical(this, tr("Warning"), tr("Measurement in progress !"), QMessageBox::Ok);
        return;
    }
    if (measuring) {
        QMessageBox::critical(this, tr("Warning"), tr("Measurement in progress !"), QMessageBox::Ok);
        return;
    }
    if (interrupted) {
        QMessageBox::critical(this, tr("Error"),
                              tr("The measurement stopped when the instrument's connection was lost; "
                                 "nothing is stored. Measure again once it is connected."),
                              QMessageBox::Ok);
        return;
    }
    if (summedSpectra == 0) {
        // An all-zero record would look like a measured position.
        QMessageBox::critical(this, tr("Error"),
                              tr("No spectrum has been received since the dialog was opened; "
                                 "there is nothing to store."),
                              QMessageBox::Ok);
        return;
    }

    const QDate date = now.date();
    const QTime time = now.time();
    const bool stored = database->insertSpectrum(
        0, 0, sumSpec, wholeTime(liveSum), wholeTime(clockSum), 6.7f, depotName, position, QString(),
        neutronSumValue, float(drAverage), unitSelector, date.year(), date.month(), date.day(),
        time.hour(), time.minute(), time.second(), QStringLiteral("L0001"), true);
    ui->status->setText(stored ? tr("Data saved ...") : tr("Data not saved !"));

    // The file is written in either case, before any message box lets new
    // spectra change the sum: a failed insert loses no measurement.
    lastAutoFile = autoFileName(depotName, position, QDateTime::currentDateTime());
    save_with_name(lastAutoFile);

    // By now lastAutoFile names the file that was attempted, whether or not the write succeeded; a
    // failed write has already shown its own box.
    if (!stored) {
        QMessageBox::critical(this, tr("Error"),
                              tr("The measurement was not stored in the database:\n%1\n"
                                 "Its spectrum is in the file %2.")
                                  .arg(database->lastErrorText(), lastAutoFile),
                              QMessageBox::Ok);
    }
}

// Copies the sum and the time sums into an SpcFile and writes its text through QSaveFile.
// QSaveFile writes a temporary file and replaces name only on commit, so after any failure the
// existing file is unchanged and error holds the reason.
bool depot_dialog::writeSpectrumFile(const QString& name, QString* error) const
{
    SpcFile file;
    file.liveTime = liveSum;
    file.clockTime = clockSum;
    for (int i = 0; i < kSpcChannels; ++i)
        file.counts[std::size_t(i)] = sumSpec.at(i);
    const std::string bytes = spc_file_format(file);

    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

// Stops the clock for the write and any error box, then restarts it only if the dialog is still
// shown.
bool depot_dialog::saveNamed(const QString& name)
{
    clock->stop();
    QString error;
    const bool written = writeSpectrumFile(name, &error);
    if (!written) {
        QMessageBox::critical(this, tr("Error"),
                              tr("Cannot write the spectrum file %1:\n%2").arg(name, error),
                              QMessageBox::Ok);
    }
    resumeClock();
    return written;
}

void depot_dialog::save_with_name(QString name)
{
    saveNamed(name);
}

bool depot_dialog::saveChosenName(const QString& chosen)
{
    if (chosen.isEmpty())
        return false;
    // The extension is always added, also to a name ending in ".spc"; the
    // save dialog only asked about the name it returned, so a file under the
    // longer name is asked about here before it is replaced.
    const QString name = chosen + QStringLiteral(".spc");
    // If the dialog returns "pos.spc", the file written is "pos.spc.spc". An existing file of that
    // name is replaced only after a Yes; No is the default answer.
    if (QFileInfo::exists(name)) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Save spec"),
            tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(name)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    return saveNamed(name);
}

void depot_dialog::save_to_file()
{
    const QString chosen = QFileDialog::getSaveFileName(this, tr(kFileCaption), startDirectory(),
                                                        tr(kFileFilter));
    if (chosen.isEmpty())
        return;
    saveChosenName(chosen);
}

// Replaces the sum with the file's spectrum and counts it as one summed spectrum, so add_to_SQL
// accepts it. Only the first kMaxReadBytes are read. A file with at least one readable number is
// taken, and its unreadable lines read as 0; a file with none leaves the sum untouched.
bool depot_dialog::loadFromFileName(const QString& fileName)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly)) {
        QMessageBox::critical(this, tr("Error"),
                              tr("Cannot read the spectrum file %1:\n%2").arg(fileName, in.errorString()),
                              QMessageBox::Ok);
        return false;
    }
    const QByteArray bytes = in.read(kMaxReadBytes);
    in.close();

    SpcFile file;
    if (spc_file_parse(bytes.constData(), std::size_t(bytes.size()), &file) == 0) {
        QMessageBox::critical(this, tr("Error"),
                              tr("The file %1 holds no spectrum: none of its lines is a number.").arg(fileName),
                              QMessageBox::Ok);
        return false;
    }
    liveSum = file.liveTime;
    clockSum = file.clockTime;
    deadTimePercent = spc_file_dead_time(liveSum, clockSum);
    for (int i = 0; i < kSpcChannels; ++i)
        sumSpec[i] = file.counts[std::size_t(i)];
    totalCnt = spc_file_total(file);
    summedSpectra = 1;
    interrupted = false;
    plotSum();
    ui->pushButton_2->setEnabled(true);
    updateInfoLabels();
    return true;
}

// The clock is stopped while the modal file dialog is open and resumed only if the dialog is still
// shown.
void depot_dialog::load_from_file()
{
    clock->stop();
    const QString name = QFileDialog::getOpenFileName(this, tr(kFileCaption), startDirectory(),
                                                      tr(kFileFilter));
    if (!name.isEmpty())
        loadFromFileName(name);
    resumeClock();
}
