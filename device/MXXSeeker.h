#ifndef SONDREX_DEVICE_MXXSEEKER_H
#define SONDREX_DEVICE_MXXSEEKER_H

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

#include "devlink/devlink.h"

class QTimer;

// One device found by a Bluetooth inquiry.
struct BTDevice
{
    QString name;
    QString address;

    bool operator==(const BTDevice &other) const
    {
        return name == other.name && address == other.address;
    }
};

// Receivers that connect discoveredBTDevices across threads register this
// type under the name "BTDeviceList".
typedef QVector<BTDevice> BTDeviceList;

Q_DECLARE_METATYPE(BTDevice)
Q_DECLARE_METATYPE(BTDeviceList)

// Device discovery of the device layer.
//
// Constructing a seeker starts the link library and its USB arrival watch;
// the library is one per process and its watch reports to the seeker built
// last. The seeker then discovers Bluetooth devices (an inquiry run by the
// library), network devices (announcements collected by the library and
// polled every 500 ms) and attached USB devices (read on demand). Results
// leave as signals. discoveredBTDevices is emitted on the library's inquiry
// thread and deviceUSBListChanged on its USB watch thread: connect them
// queued.
//
// Destroying a seeker shuts the whole library down (every connection
// closed), whatever other seekers or device objects still exist: destroy
// device objects first.
class MXXSeeker : public QObject
{
    Q_OBJECT

public:
    // Throws std::runtime_error("MXX initialization failed!") when the
    // library cannot start.
    MXXSeeker();
    ~MXXSeeker() override;

    // True when the library reports a Bluetooth radio.
    bool isBluetoothAvailable() const;
    // Connection strings of the attached USB devices (empty when the list
    // cannot be read).
    void usbDevices(std::vector<QString> &devices) const;

    // Emits discoveredBTDevices on the calling thread (the inquiry thread).
    void emitDiscoveredBTDevices(const BTDeviceList &devices, bool done);

signals:
    void discoveredBTDevices(BTDeviceList devices, bool done);
    void discoveredNetDevices(QStringList devices);
    void discoveredNetDevicesName(QHash<QString, QString> devices);
    void deviceUSBListChanged();

public slots:
    void discoverBT();
    void cancelDiscoverBT() const;
    void discoverNet();
    void cancelDiscoverNet() const;
    void settingsChanged(QStringList what);
    void setEnabledNetTimer(bool status);

private slots:
    void updateNetList();

private:
    QTimer *netTimer;
    int tick;
};

// Library callbacks of the seeker; they run on the library's threads.
namespace detail {
// Bluetooth inquiry results (the whole table so far) -> discoveredBTDevices
// of the seeker given as user.
void onBTDevicesFound(const BtFoundDevice *entries, int count, int done, void *user);
// One discovery datagram -> the library's discovery list.
int onNetDatagram(const char *data, int length, void *user);
// The USB device list changed -> deviceUSBListChanged of the seeker given as user.
void onUsbListChanged(void *user);
} // namespace detail

#endif
