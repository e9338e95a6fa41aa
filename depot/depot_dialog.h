// The measurement dialog of one depot position: live dose rate with its
// windowed average and neutron sum, the sum of the instrument's 1024-channel
// spectra, a timed measurement that ends after a number of spectra or at a
// dose, and the store of the result into the database and a spectrum file.
//
// One dialog serves every position of a depot grid: the grid emits
// sg_show_d_dialog with the title "<depot> <position>" and runs exec().
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>

#include <tr1/memory>

#include "device/Spectrum.h"
#include "protocols/M52Protocol.h"

class Measure;
class SqliteHelper;
class Ui_depot_dialog;

class depot_dialog : public QDialog
{
    Q_OBJECT
public:
    depot_dialog(Measure* settings, QWidget* parent = nullptr);
    ~depot_dialog() override;

    // All depot records go to the program's one open database.
    void setSqlHelper(std::tr1::shared_ptr<SqliteHelper> helper);

    void updateInfoLabels();
    void resetBuffers();
    void clearPlot();
    // The instrument feeding the dialog is gone (disconnected, failed or
    // restarting): a running measurement stops, says so in the status line,
    // and what it had summed up is never stored as if it were complete.
    void instrumentLost();

    // The automatic file name of a store: depot name, position and time
    // ("yyyyMMddhhmmss") followed by ".spc", in the working directory. Any
    // character of the depot name or position other than an ASCII letter,
    // digit, '_' or '-' becomes '_', so no title can name another directory.
    static QString autoFileName(const QString& depotName, const QString& position,
                                const QDateTime& when);
    // The depot name and the position of a window title (first and last
    // blank-separated part; the whole title for both when it has no blank).
    static void splitTitle(const QString& title, QString* depotName, QString* position);

    // The two halves of the file slots without their file dialogs.
    // saveChosenName appends ".spc" to the name the save dialog returned and,
    // when that makes a name of an existing file the dialog did not ask
    // about, asks before replacing it; false when nothing was written.
    bool saveChosenName(const QString& chosen);
    // Reads the file into the sum spectrum; false (after an error box) when
    // it cannot be read.
    bool loadFromFileName(const QString& fileName);
    // Writes the sum spectrum atomically; false when the file could not be
    // written (save_with_name reports that in a message box).
    bool writeSpectrumFile(const QString& name, QString* error) const;

    // Read-outs for the grid and for tests.
    const QList<int>& sumSpectrum() const { return sumSpec; }
    qint64 totalCount() const { return totalCnt; }
    double liveTimeSum() const { return liveSum; }
    double clockTimeSum() const { return clockSum; }
    double accumulatedDose() const { return doseAcc; }
    double doseRateAverage() const { return drAverage; }
    int neutronSum() const { return neutronSumValue; }
    double deadTime() const { return deadTimePercent; }
    bool isMeasuring() const { return measuring; }
    // Spectra in the sum since the dialog was shown or a measurement began
    // (a loaded file counts as one).
    int spectraInSum() const { return summedSpectra; }
    int remainingSpectra() const { return remaining; }
    // The file name of the last store ("" before the first).
    QString lastStoredFile() const { return lastAutoFile; }

signals:
    void sg_show_d_dialog(QString);

public slots:
    void show_d_dialog(QString text);
    void load_from_file();
    void save_to_file();
    void save_with_name(QString name);
    void measure();
    void show_time();
    void add_to_SQL();
    void onSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void OnDevTotalData(std::tr1::shared_ptr<M52_total_data> totData);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int averageLength() const;
    // Empties the sum spectrum with its counts and times.
    void clearSum();
    void plotSum();
    void finishMeasurement();
    void resumeClock();
    bool saveNamed(const QString& name);

    Ui_depot_dialog* ui;
    std::tr1::shared_ptr<QTimer> clock;
    std::tr1::shared_ptr<SqliteHelper> database;
    QList<int> sumSpec;
    bool measuring = false;
    Measure* settings;
    int measLength = 0;
    int remaining = 0;
    double liveSum = 0;
    double clockSum = 0;
    // 64 bits: 1024 channels near the 32-bit limit would wrap an int.
    qint64 totalCnt = 0;
    QList<double> doseRing;
    QList<int> neutronRing;
    double drAverage = 0;
    double doseAcc = 0;
    double doseThreshold = 0;
    int windowCount = 0;
    int ringIndex = 0;
    int unitSelector = 0;
    int neutronSumValue = 0;
    bool autoStored = false;
    int summedSpectra = 0;
    // The last measurement ended with the instrument's connection.
    bool interrupted = false;
    bool shown = false;
    double deadTimePercent = 0;
    QString lastAutoFile;
};
