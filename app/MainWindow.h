// The program's only top-level window: the command buttons, the "Actual"
// reading grid and spectrum plot of the first device panel, the database
// browser, the two depot grids and the three device panels. It owns the
// depot measurement settings and the measurement database and hands the
// first panel's protocol pair on to the depot grids.
//
// The start-up of the program (scale factor, style, names, the window and
// its event loop) lives here as well, so that tests run exactly what main
// runs.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <tr1/memory>

#include "Measure.h"
#include "device/Spectrum.h"
#include "protocols/M52Records.h"

class ConnectDialog;
class M17Protocol;
class M52Protocol;
class MXXDevice;
class MXXSeeker;
class QCloseEvent;
class QLabel;
class SqliteHelper;
class Ui_MainWindow;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Throws std::runtime_error("MXX initialization failed!") when the
    // device link library cannot start (from its seeker); run() turns that
    // into an error box and a failing exit status.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- start-up ------------------------------------------------------------
    // "ScaleFactor" of the INI file in percent: 100 when the file or the key
    // is missing, and also when the value is not a whole number or not above
    // 0 (a scale of 0 would leave nothing to see).
    static int scaleFactorPercent(const QString& iniFile);
    // The value for QT_SCALE_FACTOR: percent / 100 with one decimal ("1.0").
    static QByteArray scaleFactorText(int percent);
    // Sets QT_SCALE_FACTOR from the file, replacing any value the user had
    // set. Must run before the application object exists.
    static void applyScaleFactor(const QString& iniFile);
    // Style "Fusion" and the organization and application names the
    // platform settings store is keyed by.
    static void setApplicationIdentity();
    // Builds the window, shows it and runs the event loop; returns its exit
    // code. When the window cannot be built (the link library does not
    // start) shows the reason in an error box and returns 1.
    static int run();

    static const char* const kVersion;

    // --- read-outs for tests -------------------------------------------------
    const QStringList& usedConnections() const { return m_usedConnections; }
    Measure& measure() { return m_measure; }
    std::tr1::shared_ptr<SqliteHelper> database() const { return m_db; }
    std::tr1::shared_ptr<M52Protocol> spectrometerProtocol() const { return m_m52protocol; }
    // How long the first instrument's readings stay in the "Actual" grid and
    // on every panel without a new total-data record (5000 ms).
    void setStaleAfter(int ms);

public slots:
    void OnBtnDeviceClicked();
    void OnBtnDownloadClicked();
    void OnBtnConnectClicked();
    void OnBtnDisconnectClicked();
    void OnBtnSettingsClicked();
    void OnBtnDistanceClicked();
    void OnBtnQuitClicked();
    void OnDevConnected();
    void OnDevConnectionError();
    void OnDevDisconnected();
    void OnDevStatusData(std::tr1::shared_ptr<M52_status> statusData);
    void OnDevTotalData(std::tr1::shared_ptr<M52_total_data> totalData);
    void OnDevSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void define_protocols(std::tr1::shared_ptr<M17Protocol> m17,
                          std::tr1::shared_ptr<M52Protocol> m52);
    void deviceConnection(QString connStr, bool connected, QString serial, int devNum);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectSignals();
    void loadSettings();
    // false (after an error box) when the settings file could not be written.
    bool saveSettings();
    void updateButtons();
    void errorBox(const QString& text);
    void clearActualColumn(int devNum);
    void equalReadingColumns();

    Ui_MainWindow* ui;
    std::tr1::shared_ptr<MXXSeeker> m_seeker;
    std::tr1::shared_ptr<M17Protocol> m_m17protocol;
    std::tr1::shared_ptr<M52Protocol> m_m52protocol;
    MXXDevice* m_device;
    ConnectDialog* m_connectDialog;
    QString m_connectionString;
    int m_state;
    std::tr1::shared_ptr<SqliteHelper> m_db;
    QStringList m_usedConnections;
    Measure m_measure;
};
