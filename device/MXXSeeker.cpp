#include "device/MXXSeeker.h"

#include <QTimer>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace {

const int kNetPollIntervalMs = 500;
// Every 16th poll (8 s) the list is re-announced, cleared and asked for anew.
const int kNetRequestEveryTicks = 16;
const char kDiscoveryDestination[] = "255.255.255.255";

// The seeker whose Bluetooth inquiry / network listener runs, so that a
// seeker going away stops its own discoveries and no other seeker's. The
// library runs one of each at a time; all of this happens on the GUI thread.
std::atomic<const MXXSeeker *> g_btOwner{nullptr};
std::atomic<const MXXSeeker *> g_netOwner{nullptr};

// A fixed-size text field: up to its first zero byte, never beyond its size.
QString fieldText(const char *field, size_t size)
{
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}

} // namespace

namespace detail {

void onBTDevicesFound(const BtFoundDevice *entries, int count, int done, void *user)
{
    BTDeviceList devices;
    if (entries && count > 0) {
        devices.reserve(count);
        for (int i = 0; i < count; ++i) {
            const BtFoundDevice &entry = entries[i];
            devices.append(BTDevice{fieldText(entry.name, sizeof entry.name),
                                    fieldText(entry.address, sizeof entry.address)});
        }
    }
    if (user)
        static_cast<MXXSeeker *>(user)->emitDiscoveredBTDevices(devices, done != 0);
}

int onNetDatagram(const char *data, int length, void *)
{
    datagram_frame_reader(data, length);
    return 0;
}

void onUsbListChanged(void *user)
{
    if (user)
        emit static_cast<MXXSeeker *>(user)->deviceUSBListChanged();
}

} // namespace detail

MXXSeeker::MXXSeeker()
    : netTimer(new QTimer), tick(0)
{
    // The timer is never left at Qt's default of 0 ms: started before
    // discoverNet it would spin the GUI thread.
    netTimer->setInterval(kNetPollIntervalMs);
    // Receivers connect the Bluetooth results queued (they come from the
    // inquiry thread); registering the name here as well keeps a text-based
    // connection working whoever connects first.
    qRegisterMetaType<BTDeviceList>("BTDeviceList");
    if (device_lib_init(nullptr, detail::onUsbListChanged, this) != 0) {
        delete netTimer;
        netTimer = nullptr;
        throw std::runtime_error("MXX initialization failed!");
    }
}

MXXSeeker::~MXXSeeker()
{
    netTimer->stop();
    delete netTimer;
    netTimer = nullptr;
    // The inquiry thread calls back into this object; the listener is ours
    // to stop as well. Both end before the library goes down.
    const MXXSeeker *self = this;
    if (g_btOwner.compare_exchange_strong(self, nullptr))
        bt_cancel_discover();
    self = this;
    if (g_netOwner.compare_exchange_strong(self, nullptr))
        net_stop_discover();
    device_lib_shutdown();
}

bool MXXSeeker::isBluetoothAvailable() const
{
    return bt_radio_present() != 0;
}

void MXXSeeker::usbDevices(std::vector<QString> &devices) const
{
    devices.clear();
    std::vector<char> strings(static_cast<size_t>(DEVLINK_USB_LIST_MAX) * COMM_STRING_SIZE, 0);
    int count = 0;
    if (usb_device_list(strings.data(), DEVLINK_USB_LIST_MAX, &count) != 0 || count <= 0)
        return;
    if (count > DEVLINK_USB_LIST_MAX)
        count = DEVLINK_USB_LIST_MAX;
    devices.reserve(count);
    for (int i = 0; i < count; ++i)
        devices.push_back(fieldText(strings.data() + static_cast<size_t>(i) * COMM_STRING_SIZE,
                                    COMM_STRING_SIZE));
}

void MXXSeeker::emitDiscoveredBTDevices(const BTDeviceList &devices, bool done)
{
    emit discoveredBTDevices(devices, done);
}

void MXXSeeker::discoverBT()
{
    g_btOwner = this;
    bt_discover(detail::onBTDevicesFound, this);
}

void MXXSeeker::cancelDiscoverBT() const
{
    bt_cancel_discover();
    g_btOwner = nullptr;
}

void MXXSeeker::discoverNet()
{
    connect(netTimer, &QTimer::timeout, this, &MXXSeeker::updateNetList, Qt::UniqueConnection);
    netTimer->setInterval(kNetPollIntervalMs);
    g_netOwner = this;
    net_start_discover(detail::onNetDatagram, nullptr);
}

void MXXSeeker::cancelDiscoverNet() const
{
    net_stop_discover();
    g_netOwner = nullptr;
}

void MXXSeeker::settingsChanged(QStringList)
{
}

void MXXSeeker::setEnabledNetTimer(bool status)
{
    if (status)
        netTimer->start();
    else
        netTimer->stop();
}

void MXXSeeker::updateNetList()
{
    ++tick;

    DiscoveredNetList found;
    std::memset(&found, 0, sizeof found);
    if (net_discovered_list(&found) != 0)
        found.count = 0;

    QStringList names;
    if (found.count >= 1) {
        QHash<QString, QString> ids;
        const int count = found.count < NET_DISCOVERED_MAX ? found.count : NET_DISCOVERED_MAX;
        for (int i = 0; i < count; ++i) {
            const DiscoveredNetDevice &entry = found.devices[i];
            QString text = fieldText(entry.text16, sizeof entry.text16);
            if (text.isEmpty())
                text = fieldText(entry.text40, sizeof entry.text40);
            if (text.isEmpty())
                continue;
            names.append(text);
            ids.insert(text, fieldText(entry.id, sizeof entry.id));
        }
        emit discoveredNetDevices(names);
        emit discoveredNetDevicesName(ids);
    }

    if (tick == kNetRequestEveryTicks) {
        tick = 0;
        emit discoveredNetDevices(names);
        net_clear_discovered();
        // The listener binds the discovery port setting (4455 unless
        // configured), so the request goes to the same port.
        net_discover_request(kDiscoveryDestination, settings_get_discovery_port());
    }
}
