#pragma once

// The dialog in which the user picks one device connection: USB devices,
// Bluetooth devices found by an inquiry and network devices that announced
// themselves, each row standing for one connection string; on the network
// tab an address and port may also be typed.
//
// A caller runs it with select(), handing over the connection strings other
// windows already use (left out of the USB list), and on true reads
// connectionString(). The dialog keeps its lists, its last choice and its tab
// between runs; the tab is also kept in the settings store
// ("ConnectDialog"/"tab").

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

#include <tr1/memory>

#include "device/MXXSeeker.h"

class QListWidget;
class Ui_ConnectDialog;

class ConnectDialog : public QDialog
{
    Q_OBJECT

public:
    ConnectDialog(std::tr1::shared_ptr<MXXSeeker> seeker, QWidget* parent = nullptr);
    ~ConnectDialog() override;

    // Runs the dialog modally; true when the user confirmed a choice.
    // exclude: connection strings in use elsewhere.
    bool select(QStringList exclude);
    // The last confirmed choice; empty until the first one.
    const QString& connectionString() const { return m_connectionString; }

    // Whether text is an address the link library can connect to (a dotted
    // IPv4 address) and port a usable TCP port (1 to 65535).
    static bool isValidAddress(const QString& text);
    static bool isValidPort(qint64 port);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public slots:
    void updateUSBTab();
    void updateBTTab(BTDeviceList dev_list, bool done);
    void updateNetTab(QStringList list);

private slots:
    void selectionChanged();
    void connectRequest();
    void discoverRequest();
    void discoverNetRequest();
    void checkboxNetStatus(int state);
    void checkboxPort(int state);

private:
    QListWidget* currentList() const;
    void stopDiscoveries();
    void readSettings();
    void writeSettings();

    bool m_selected;
    Ui_ConnectDialog* ui;
    std::tr1::shared_ptr<MXXSeeker> m_seeker;
    QVector<QStringList> m_connections;
    QString m_connectionString;
    QStringList m_excluded;
};
