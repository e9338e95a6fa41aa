#pragma once

// The panel of one instrument: a connect page until its device is
// connected, then the status page with serial number, recording state, error
// status, GPS position, dose rate, counts and neutrons per second, a mirror
// of the device screen with its keypad, and restart, disconnect and download.
//
// Each panel owns a whole device stack: its seeker, device object, connect
// dialog, screen timer and the two protocol objects it binds to every new
// connection (M17Protocol and M52Protocol, whatever family the device is).
// It reports every connection and disconnection (deviceConnection) and hands
// its protocol pair over on every connection (dev_protocols); receivers in
// other threads or queued connections can carry both, their types are
// registered under "std::tr1::shared_ptr<M17Protocol>" and
// "std::tr1::shared_ptr<M52Protocol>".
//
// Destroying a panel destroys its seeker, which shuts the link library down
// for the whole program (see MXXSeeker).

#include <QString>
#include <QStringList>
#include <QWidget>

#include <tr1/memory>

#include "device/M17Protocol.h"
#include "device/Spectrum.h"
#include "protocols/M52Protocol.h"

class ConnectDialog;
class MXXDevice;
class MXXSeeker;
class QTimer;
class Ui_DeviceStatusWidget;

class DeviceStatusWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceStatusWidget(QWidget* parent = nullptr);
    ~DeviceStatusWidget() override;

    // The panel's number (1 to 3), shown on its connect button and sent with
    // deviceConnection.
    void setIndex(int n);
    // Connection strings in use in the whole program; the connect dialog
    // leaves them out of its USB list at the next connect.
    void setUsedConnections(QStringList connections);

    // The panel's device object (for the main window's checks and tests).
    std::tr1::shared_ptr<MXXDevice> device() const { return m_device; }
    const QString& connectionString() const { return m_connectionString; }
    // Delay before each reconnection attempt after a restart (10000 ms).
    void setReconnectInterval(int ms);
    // How long dose rate, counts and neutrons stay on show without a new
    // total-data record before they give way to "-" and ratesStale is
    // emitted (5000 ms).
    void setStaleAfter(int ms);

    // The error status text of an M52 status error word.
    static QString errorStatusText(quint16 errorWord);

signals:
    void deviceConnection(QString connString, bool connected, QString serial, int devNum);
    void dev_protocols(std::tr1::shared_ptr<M17Protocol> m_m17protocol,
                       std::tr1::shared_ptr<M52Protocol> m_m52protocol);
    // The connected instrument sent no total-data record for the stale time:
    // the panel has just replaced its rates by "-".
    void ratesStale(int devNum);

private slots:
    void onDevConnected();
    void onDevDisconnected();
    void onDevConnectionError();
    void on_btn_connect_clicked();
    void updateDeviceDisplay();
    void on_comboBoxDisplay_currentIndexChanged(int index);
    void onDevStatusData(std::tr1::shared_ptr<M52_status> status);
    void onDevTotalData(std::tr1::shared_ptr<M52_total_data> total);
    void onDevSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void on_comboBoxRecord_currentIndexChanged(int index);
    void on_btn_restartDevice_clicked();
    void deviceConnect();
    void on_btn_disconnectDevice_clicked();
    void on_btnOk_clicked();
    void on_btnDown_clicked();
    void on_btnUp_clicked();
    void on_btnLeft_clicked();
    void on_btnRight_clicked();
    void on_btn_download_clicked();

private:
    void updateView();
    void connectSignals();
    void clearReadings();
    void clearRates();
    QString panelName() const;
    void sendKey(int keyCode);

    Ui_DeviceStatusWidget* ui;
    std::tr1::shared_ptr<MXXSeeker> m_seeker;
    std::tr1::shared_ptr<MXXDevice> m_device;
    std::tr1::shared_ptr<ConnectDialog> m_connectDialog;
    std::tr1::shared_ptr<QTimer> m_displayTimer;
    std::tr1::shared_ptr<M17Protocol> m_m17protocol;
    std::tr1::shared_ptr<M52Protocol> m_m52protocol;
    QStringList m_usedConnections;
    float m_cps;
    float m_doseRate;
    int m_doseUnit;
    float m_nps;
    QString m_connectionString;
    int m_state;
    int m_index;
    int m_repeatConnect;
    // One timer for every reconnection attempt, so a restart pressed again
    // replaces the pending attempt instead of adding one.
    QTimer* m_reconnectTimer;
    // Restarted by every total-data record: an instrument that stops sending
    // while its link stays open (frozen, out of range) must not leave its
    // last radiation levels on show as if they were current.
    QTimer* m_staleTimer;
    int m_displayFailures;
};
