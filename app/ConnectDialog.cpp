/*
 * Builds and runs the device-picking dialog: the USB, Bluetooth and network tabs are filled from
 * the seeker's results, and each list row is paired by position with a connection string kept per
 * tab in m_connections. Seeker signals rebuild a list and reselect the previously chosen row by
 * its shown text. The network tab also accepts a typed address and port, checked by isValidAddress
 * and isValidPort. select() resets the choice and runs exec(); connectRequest() sets
 * m_connectionString and m_selected before closing. Showing starts network discovery, and hiding
 * or closing stops the discoveries.
 */
#include "ConnectDialog.h"

#include "ui_ConnectDialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QSettings>

#include <arpa/inet.h>

#include <cstring>

#include <vector>

namespace {

// Number of per-tab string lists used when the form has no tabs.
const int kTabCount = 3;
// Port used for discovered network devices, and for a typed address when the port checkbox is
// ticked.
const int kDefaultPort = 4444;
// Line speed passed to comm_format_usbs for serial-line adapters.
const int kSerialLineBaud = 38400;
// Connection strings travel through the link library's 128-byte buffers.
const int kStringMax = COMM_STRING_SIZE - 1;

// Returns empty when no row is selected, so a rebuilt list then reselects nothing.
QString textOfCurrentRow(const QListWidget* list)
{
    const QListWidgetItem* item = list->currentItem();
    return item ? item->text() : QString();
}

QString fromBuffer(const char* buffer)
{
    // The length is bounded by COMM_STRING_SIZE, so a buffer the library left unterminated is
    // never read past its end.
    return QString::fromUtf8(buffer, static_cast<qsizetype>(strnlen(buffer, COMM_STRING_SIZE)));
}

} // namespace

ConnectDialog::ConnectDialog(std::tr1::shared_ptr<MXXSeeker> seeker, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint),
      m_selected(false),
      ui(new Ui_ConnectDialog),
      m_seeker(seeker)
{
    ui->setupUi(this);
    // One string list per tab, indexed by tab position; the update methods check that index
    // against this size before storing.
    m_connections.resize(ui->tabWidget->count() > 0 ? ui->tabWidget->count() : kTabCount);
    updateUSBTab();
    readSettings();

    ui->listUSB->setStyleSheet(QStringLiteral("font: 15pt;"));
    ui->listBT->setStyleSheet(QStringLiteral("font: 15pt;"));
    ui->list_net->setStyleSheet(QStringLiteral("font: 15pt;"));
    ui->connectButton->setStyleSheet(QStringLiteral("padding: 15px;"));
    ui->closeButton->setStyleSheet(QStringLiteral("padding: 15px;"));

    // The inquiry thread emits the Bluetooth results; the queued connection
    // needs the list type by this name.
    qRegisterMetaType<BTDeviceList>("BTDeviceList");

    // Without a seeker, the lists stay empty and the discovery calls are skipped.
    if (m_seeker) {
        MXXSeeker* s = m_seeker.get();
        connect(s, &MXXSeeker::deviceUSBListChanged, this, &ConnectDialog::updateUSBTab,
                Qt::QueuedConnection);
        connect(s, &MXXSeeker::discoveredBTDevices, this, &ConnectDialog::updateBTTab,
                Qt::QueuedConnection);
        connect(s, &MXXSeeker::discoveredNetDevices, this, &ConnectDialog::updateNetTab);
    }
    // These connections keep the connect button enabled only while the current tab's list has a
    // selected row.
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &ConnectDialog::selectionChanged);
    connect(ui->listUSB, &QListWidget::itemSelectionChanged, this, &ConnectDialog::selectionChanged);
    connect(ui->listBT, &QListWidget::itemSelectionChanged, this, &ConnectDialog::selectionChanged);
    connect(ui->list_net, &QListWidget::itemSelectionChanged, this, &ConnectDialog::selectionChanged);
    connect(ui->connectButton, &QPushButton::clicked, this, &ConnectDialog::connectRequest);
    connect(ui->discoverButton, &QPushButton::clicked, this, &ConnectDialog::discoverRequest);
    connect(ui->discoverNetButton, &QPushButton::clicked, this, &ConnectDialog::discoverNetRequest);
    connect(ui->checkbox_net, &QCheckBox::stateChanged, this, &ConnectDialog::checkboxNetStatus);
    connect(ui->checkbox_port, &QCheckBox::stateChanged, this, &ConnectDialog::checkboxPort);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

ConnectDialog::~ConnectDialog()
{
    // The current tab is saved on destruction as well as on each confirmed choice.
    writeSettings();
    delete ui;
}

bool ConnectDialog::select(QStringList exclude)
{
    // Reset so that a cancelled run returns false even after an earlier confirmed one.
    m_selected = false;
    m_excluded = exclude;
    // Rebuilding here applies the new exclusion list before the dialog appears.
    updateUSBTab();
    exec();
    return m_selected;
}

bool ConnectDialog::isValidAddress(const QString& text)
{
    // The link library connects to dotted IPv4 addresses only; checking the
    // same way here also keeps a '/' from adding fields to the string.
    const QByteArray bytes = text.toUtf8();
    in_addr address;
    return !bytes.isEmpty() && bytes.size() <= COMM_HOST_MAX
           && inet_pton(AF_INET, bytes.constData(), &address) == 1;
}

bool ConnectDialog::isValidPort(qint64 port)
{
    // 0 and 65536 are rejected; 1 and 65535 are accepted.
    return port >= 1 && port <= 65535;
}

QListWidget* ConnectDialog::currentList() const
{
    QWidget* page = ui->tabWidget->currentWidget();
    // Takes the first list widget under the current page; null when there is no page or no list.
    return page ? page->findChild<QListWidget*>() : nullptr;
}

void ConnectDialog::updateUSBTab()
{
    std::vector<QString> devices;
    if (m_seeker)
        m_seeker->usbDevices(devices);

    // The tab is located by its widget, so the stored strings follow the USB tab wherever the form
    // places it.
    const int tab = ui->tabWidget->indexOf(ui->usbTab);
    const QString remembered = textOfCurrentRow(ui->listUSB);
    ui->listUSB->clear();

    QStringList strings;
    for (const QString& device : devices) {
        QByteArray seekerString = device.toUtf8();
        // Truncated so the string and its terminator fit the library's buffer.
        seekerString.truncate(kStringMax);
        char name[COMM_STRING_SIZE] = {};
        // A null result gives an empty display name, which never matches the serial-line prefix.
        const char* shown = comm_display_name(seekerString.constData(), name);
        const QString displayName = shown ? fromBuffer(shown) : QString();

        // A device whose name begins with '4' is a serial-line adapter and is
        // opened with its line settings. The string handed out (and listed as
        // in use by whoever opened it) is then the serial-line one, so both
        // forms count when leaving out devices in use.
        QString connection = QString::fromUtf8(seekerString);
        QString lineString;
        if (displayName.startsWith(QLatin1Char('4'))) {
            char buffer[COMM_STRING_SIZE] = {};
            if (comm_format_usbs(buffer, shown, kSerialLineBaud, 8, 1, 0, 0) == 0)
                lineString = fromBuffer(buffer);
        }
        if (m_excluded.contains(connection)
            || (!lineString.isEmpty() && m_excluded.contains(lineString)))
            continue;

        ui->listUSB->addItem(displayName);
        if (!remembered.isEmpty() && remembered == displayName)
            ui->listUSB->setCurrentRow(ui->listUSB->count() - 1);
        // Rows and strings are appended together, and excluded devices are skipped in both, so row
        // i always maps to strings[i].
        strings.append(lineString.isEmpty() ? connection : lineString);
    }
    if (tab >= 0 && tab < m_connections.size())
        m_connections[tab] = strings;
}

void ConnectDialog::updateBTTab(BTDeviceList dev_list, bool done)
{
    const int tab = ui->tabWidget->indexOf(ui->bluetoothTab);
    const QString remembered = textOfCurrentRow(ui->listBT);
    ui->listBT->clear();
    QStringList strings;

    for (const BTDevice& device : dev_list) {
        // The PIN in the string is the library's pairing PIN setting.
        char buffer[COMM_STRING_SIZE] = {};
        // A device that fails here is neither listed nor stored, which keeps rows and strings
        // aligned.
        if (bt_connection_string(buffer, device.address.toUtf8().constData(),
                                 device.name.toUtf8().constData()) != 0)
            continue; // a name too long for a connection string: not connectable
        // A nameless device is shown by its address, which is why the remembered text may match
        // either value.
        ui->listBT->addItem(device.name.isEmpty() ? device.address : device.name);
        strings.append(fromBuffer(buffer));
        if (!remembered.isEmpty() && (remembered == device.name || remembered == device.address))
            ui->listBT->setCurrentRow(ui->listBT->count() - 1);
    }
    if (tab >= 0 && tab < m_connections.size())
        m_connections[tab] = strings;

    // Re-enables the button that discoverRequest disabled, once the inquiry reports it has
    // finished.
    if (done)
        ui->discoverButton->setEnabled(true);
}

void ConnectDialog::updateNetTab(QStringList list)
{
    const int tab = ui->tabWidget->indexOf(ui->net_tab);
    const QString remembered = textOfCurrentRow(ui->list_net);
    ui->list_net->clear();
    QStringList strings;

    for (const QString& address : list) {
        // The address comes from a datagram anyone on the network can send:
        // only a plain IPv4 address goes into a connection string.
        char buffer[COMM_STRING_SIZE] = {};
        // An entry that fails either check is dropped from both the list and the strings.
        if (!isValidAddress(address)
            || net_connection_string(buffer, address.toUtf8().constData(), kDefaultPort) != 0)
            continue;
        ui->list_net->addItem(address);
        if (!remembered.isEmpty() && remembered == address)
            ui->list_net->setCurrentRow(ui->list_net->count() - 1);
        strings.append(fromBuffer(buffer));
    }
    if (tab >= 0 && tab < m_connections.size())
        m_connections[tab] = strings;
}

void ConnectDialog::selectionChanged()
{
    const QListWidget* list = currentList();
    ui->connectButton->setEnabled(list && list->currentRow() >= 0);
}

void ConnectDialog::connectRequest()
{
    const int tab = ui->tabWidget->currentIndex();
    // The typed address is used only when the network tab is current and its checkbox is ticked;
    // otherwise the selected row is used.
    if (tab == ui->tabWidget->indexOf(ui->net_tab) && ui->checkbox_net->isChecked()) {
        qint64 port = kDefaultPort;
        if (!ui->checkbox_port->isChecked()) {
            bool ok = false;
            // For example, "80x" fails to parse and shows "Wrong port", while "70000" parses but
            // isValidPort rejects it.
            port = ui->edit_port->text().toLongLong(&ok, 10);
            if (!ok) {
                QMessageBox::critical(this, tr("Wrong port"), tr("You have entered wrong port number!"));
                return;
            }
            if (!isValidPort(port)) {
                QMessageBox::critical(this, tr("Error"), tr("You have entered wrong port number!"));
                return;
            }
        }
        const QString address = ui->edit_net->text().trimmed();
        char buffer[COMM_STRING_SIZE] = {};
        if (!isValidAddress(address)
            || net_connection_string(buffer, address.toUtf8().constData(), int(port)) != 0) {
            QMessageBox::critical(this, tr("Error"), tr("You have entered wrong IP address!"));
            return;
        }
        m_connectionString = fromBuffer(buffer);
    } else {
        const QListWidget* list = currentList();
        const int row = list ? list->currentRow() : -1;
        // Both the tab and the row are bounds-checked against the stored strings before reading.
        if (row >= 0 && tab >= 0 && tab < m_connections.size() && row < m_connections[tab].size())
            m_connectionString = m_connections[tab].at(row);
    }

    m_selected = true;
    // Saving here records the tab even if the dialog object lives on for later runs.
    writeSettings();
    close();
}

void ConnectDialog::discoverRequest()
{
    // Ignores repeated clicks while an inquiry is running.
    if (!ui->discoverButton->isEnabled())
        return;
    ui->discoverButton->setEnabled(false);
    if (m_seeker)
        m_seeker->discoverBT();
}

void ConnectDialog::discoverNetRequest()
{
    // The library's discovered set and the list are cleared before the broadcast, so only new
    // answers fill the list.
    net_clear_discovered();
    ui->list_net->clear();
    // The devices listen on the discovery port (4455 unless configured), the
    // port the library's listener uses for their answers.
    net_discover_request("255.255.255.255", settings_get_discovery_port());
}

void ConnectDialog::checkboxNetStatus(int state)
{
    // A partial state leaves the controls unchanged.
    if (state == Qt::PartiallyChecked)
        return;
    const bool on = state == Qt::Checked;
    ui->edit_net->setEnabled(on);
    // This enables connecting by typed address even when no list row is selected.
    ui->connectButton->setEnabled(on);
}

void ConnectDialog::checkboxPort(int state)
{
    if (state == Qt::PartiallyChecked)
        return;
    // A ticked port checkbox means kDefaultPort, so the port field is disabled.
    ui->edit_port->setEnabled(state != Qt::Checked);
}

void ConnectDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Other keys, such as Enter and Escape, keep their usual dialog behaviour.
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        QDialog::keyPressEvent(event);
        return;
    }
    QListWidget* list = currentList();
    // With no selected row, the arrow keys do nothing.
    if (!list || list->currentRow() < 0)
        return;
    const int row = list->currentRow() + (key == Qt::Key_Up ? -1 : 1);
    // Moves stop at the ends: Up on row 0 stays on row 0.
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
}

void ConnectDialog::showEvent(QShowEvent*)
{
    if (!m_seeker)
        return;
    // The Bluetooth tab is disabled when the seeker reports no Bluetooth.
    ui->tabWidget->setTabEnabled(ui->tabWidget->indexOf(ui->bluetoothTab),
                                 m_seeker->isBluetoothAvailable());
    // Discovery runs once immediately, and the timer then enables repeated discovery while the
    // dialog is shown.
    m_seeker->discoverNet();
    m_seeker->setEnabledNetTimer(true);
}

void ConnectDialog::closeEvent(QCloseEvent*)
{
    stopDiscoveries();
}

void ConnectDialog::hideEvent(QHideEvent*)
{
    stopDiscoveries();
}

void ConnectDialog::stopDiscoveries()
{
    // Re-enabled first, so a cancelled inquiry never leaves the button disabled, even without a
    // seeker.
    ui->discoverButton->setEnabled(true);
    if (!m_seeker)
        return;
    m_seeker->cancelDiscoverBT();
    m_seeker->setEnabledNetTimer(false);
    m_seeker->cancelDiscoverNet();
}

void ConnectDialog::readSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ConnectDialog"));
    // Without a saved tab the text "USB" reads as 0: the USB tab.
    const int tab = settings.value(QStringLiteral("tab"), QStringLiteral("USB")).toInt();
    settings.endGroup();
    // A stored index outside the current tab count is ignored.
    if (tab >= 0 && tab < ui->tabWidget->count())
        ui->tabWidget->setCurrentIndex(tab);
}

void ConnectDialog::writeSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ConnectDialog"));
    // The tab is stored as its index, which readSettings reads back as an int.
    settings.setValue(QStringLiteral("tab"), ui->tabWidget->currentIndex());
    settings.endGroup();
}
