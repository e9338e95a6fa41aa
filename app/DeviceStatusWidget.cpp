#include "DeviceStatusWidget.h"

#include "ui_DeviceStatusWidget.h"

#include "ConnectDialog.h"
#include "DownloadDialog.h"
#include "format.h"

#include "device/MXXDevice.h"
#include "device/MXXSeeker.h"
#include "devlink/devlink.h"

#include <QDebug>
#include <QMessageBox>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTimer>

#include <vector>

namespace {

enum PanelState { Disconnected = 0, Connected = 1, Failed = 2, Connecting = 3 };

const int kReconnectAttempts = 10;
const int kDefaultReconnectMs = 10000;
// Five update periods of a live instrument without a total-data record.
const int kDefaultStaleMs = 5000;
const int kScreenBufferSize = 160000;
// Consecutive unreadable screen images after which mirroring stops: each
// failed read holds the window for up to a command time-out.
const int kMaxScreenFailures = 3;
const int kAllMessages = 0xffff;

// Linux input key codes the device's keypad understands.
const int kKeyOk = 28;
const int kKeyUp = 103;
const int kKeyLeft = 105;
const int kKeyRight = 106;
const int kKeyDown = 108;

const char* const kNoValue = "-";

// The error conditions in the order the status text lists them.
struct ErrorName {
    M52StatusError value;
    const char* text;
};
const ErrorName kErrorNames[] = {
    {M52ErrorGpp, "GPP"},          {M52ErrorBattery, " BATTERY"},
    {M52ErrorGps, " GPS"},         {M52ErrorLightSensor, " LIGHT_SENS"},
    {M52ErrorMotionSensor, " MOTION_SENS"}, {M52ErrorLeds, " LEDS"},
    {M52ErrorWifi, " WIFI"},       {M52ErrorBt, " BT"},
    {M52ErrorFsCfg, " FS_CFG"},    {M52ErrorFsAux, " FS_AUX"},
    {M52ErrorFsData, " FS_DATA"},
};

// The serial number: characters 4 to 7 of the identification text.
QString serialOf(const QString& ident)
{
    return ident.mid(4, 4);
}

// A connection string as it may appear in the log: a Bluetooth PIN masked.
QString loggable(const QString& connection)
{
    char masked[COMM_STRING_SIZE] = {};
    settings_mask_pin(connection.toUtf8().constData(), masked, sizeof masked);
    return QString::fromUtf8(masked);
}

} // namespace

DeviceStatusWidget::DeviceStatusWidget(QWidget* parent)
    : QWidget(parent),
      ui(new Ui_DeviceStatusWidget),
      m_seeker(new MXXSeeker),
      m_device(new MXXDevice),
      m_connectDialog(new ConnectDialog(m_seeker, this)),
      m_displayTimer(new QTimer),
      m_cps(0),
      m_doseRate(0),
      m_doseUnit(0),
      m_nps(0),
      m_state(Disconnected),
      m_index(-1),
      m_repeatConnect(0),
      m_reconnectTimer(new QTimer(this)),
      m_staleTimer(new QTimer(this)),
      m_displayFailures(0)
{
    ui->setupUi(this);
    m_m17protocol.reset(new M17Protocol);
    m_m52protocol.reset(new M52Protocol);
    qRegisterMetaType<std::tr1::shared_ptr<M17Protocol>>("std::tr1::shared_ptr<M17Protocol>");
    qRegisterMetaType<std::tr1::shared_ptr<M52Protocol>>("std::tr1::shared_ptr<M52Protocol>");
    connectSignals();

    // The next screen read is planned when the previous one has ended, so
    // slow reads never pile up.
    m_displayTimer->setSingleShot(true);
    connect(m_displayTimer.get(), &QTimer::timeout, this, &DeviceStatusWidget::updateDeviceDisplay);

    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setInterval(kDefaultReconnectMs);
    connect(m_reconnectTimer, &QTimer::timeout, this, &DeviceStatusWidget::deviceConnect);

    m_staleTimer->setSingleShot(true);
    m_staleTimer->setInterval(kDefaultStaleMs);
    // Only running out says the readings went stale: a disconnect clears
    // them too, but reports itself through deviceConnection.
    connect(m_staleTimer, &QTimer::timeout, this, [this] {
        clearRates();
        emit ratesStale(m_index);
    });
}

DeviceStatusWidget::~DeviceStatusWidget()
{
    m_reconnectTimer->stop();
    m_displayTimer->stop();
    delete ui;
    ui = nullptr;
    // The connect dialog is a child: released here (through its shared
    // pointer, in member order), before the widget base deletes children.
}

void DeviceStatusWidget::connectSignals()
{
    // The device object reports from the link library's threads and the
    // protocol while the device drains its queue: always queued.
    MXXDevice* device = m_device.get();
    connect(device, &MXXDevice::connected, this, &DeviceStatusWidget::onDevConnected,
            Qt::QueuedConnection);
    connect(device, &MXXDevice::disconnected, this, &DeviceStatusWidget::onDevDisconnected,
            Qt::QueuedConnection);
    connect(device, &MXXDevice::connectionError, this, &DeviceStatusWidget::onDevConnectionError,
            Qt::QueuedConnection);

    M52Protocol* m52 = m_m52protocol.get();
    connect(m52, &M52Protocol::statusData, this, &DeviceStatusWidget::onDevStatusData,
            Qt::QueuedConnection);
    connect(m52, &M52Protocol::totalData, this, &DeviceStatusWidget::onDevTotalData,
            Qt::QueuedConnection);
    connect(m52, &M52Protocol::spectrumData, this, &DeviceStatusWidget::onDevSpectrumData,
            Qt::QueuedConnection);
}

void DeviceStatusWidget::setIndex(int n)
{
    m_index = n;
    const QString word = n == 2   ? QStringLiteral(" two")
                         : n == 3 ? QStringLiteral(" three")
                                  : QStringLiteral("one");
    ui->btn_connect->setText(tr("Connect device %1").arg(word));
}

void DeviceStatusWidget::setUsedConnections(QStringList connections)
{
    m_usedConnections = connections;
}

void DeviceStatusWidget::setReconnectInterval(int ms)
{
    m_reconnectTimer->setInterval(ms);
}

void DeviceStatusWidget::setStaleAfter(int ms)
{
    m_staleTimer->setInterval(ms);
}

QString DeviceStatusWidget::panelName() const
{
    return tr("Device %1").arg(m_index);
}

QString DeviceStatusWidget::errorStatusText(quint16 errorWord)
{
    if (errorWord == M52ErrorNone)
        return QStringLiteral("No errors");
    QString text;
    for (const ErrorName& e : kErrorNames)
        if (errorWord == e.value)
            text += QLatin1String(e.text);
    // A code this program has no name for is still an error: show its number.
    if (text.isEmpty())
        text = QStringLiteral("Error %1").arg(errorWord);
    return text;
}

void DeviceStatusWidget::onDevConnected()
{
    m_state = Connected;
    m_device->addProtocol(m_m17protocol);
    m_device->addProtocol(m_m52protocol);
    m_m52protocol->setDataMask(kAllMessages);
    m_repeatConnect = 0;
    m_reconnectTimer->stop();

    const QString serial = serialOf(m_m17protocol->readIdent());
    ui->lineEditSerial->setText(serial);
    updateView();

    emit deviceConnection(m_connectionString, true, serial, m_index);
    emit dev_protocols(m_m17protocol, m_m52protocol);
}

void DeviceStatusWidget::onDevDisconnected()
{
    const bool wasConnected = m_state == Connected;
    const bool identifying = m_state == Connecting;
    m_state = identifying ? Failed : Disconnected;
    // Only a connection that was reported as made is reported as ended.
    if (wasConnected)
        emit deviceConnection(m_connectionString, false, QString(), m_index);
    ui->comboBoxDisplay->setCurrentIndex(0);
    m_displayTimer->stop();
    clearReadings();
    updateView();
    if (!identifying)
        return;
    // The link opened but the device never identified itself: without a
    // word the panel would just fall back to its connect button.
    if (m_repeatConnect != 0) {
        m_reconnectTimer->start();
        return;
    }
    QMessageBox::critical(this, tr("Error"),
                          tr("%1: the instrument did not identify itself (busy, silent or refusing); "
                             "the connection was closed.")
                              .arg(panelName()));
}

void DeviceStatusWidget::onDevConnectionError()
{
    const bool wasConnected = m_state == Connected;
    m_state = Failed;
    if (wasConnected)
        emit deviceConnection(m_connectionString, false, QString(), m_index);
    if (m_repeatConnect == 0)
        QMessageBox::critical(this, tr("Error"), tr("Device connection error!"));
    m_displayTimer->stop();
    clearReadings();
    updateView();
    if (m_repeatConnect != 0)
        m_reconnectTimer->start();
}

void DeviceStatusWidget::on_btn_connect_clicked()
{
    // A connection that is open or being opened is not opened a second time.
    if (m_device->handle() != -1)
        return;
    if (!m_connectDialog->select(m_usedConnections))
        return;
    m_connectionString = m_connectDialog->connectionString();
    qDebug() << loggable(m_connectionString);
    // A connection the user asks for is tried once; a pending attempt of an
    // earlier restart is dropped.
    m_reconnectTimer->stop();
    m_repeatConnect = 0;
    deviceConnect();
}

void DeviceStatusWidget::deviceConnect()
{
    qDebug() << "m_repeatConnect:" << m_repeatConnect;
    if (m_repeatConnect != 0)
        --m_repeatConnect;
    if (m_connectionString.isEmpty())
        return;
    if (m_device->handle() != -1) {
        // Never a second connection. A restarting device that has not
        // dropped its link yet is looked at again while attempts remain.
        if (m_repeatConnect != 0)
            m_reconnectTimer->start();
        return;
    }

    if (m_device->connectDevice(m_connectionString)) {
        m_state = Connecting;
    } else {
        QMessageBox::critical(this, tr("Error"), tr("Device connection error!"));
        m_state = Failed;
    }
    updateView();
}

void DeviceStatusWidget::updateView()
{
    ui->stackedWidget->setCurrentIndex(m_state == Connected ? 1 : 0);
}

void DeviceStatusWidget::clearRates()
{
    m_staleTimer->stop();
    const QString none = QString::fromLatin1(kNoValue);
    for (QLineEdit* field : {ui->lineEdit_neutron, ui->lineEdit_doseRate, ui->lineEdit_cps})
        field->setText(none);
}

void DeviceStatusWidget::clearReadings()
{
    clearRates();
    m_cps = 0;
    m_doseRate = 0;
    m_doseUnit = 0;
    m_nps = 0;
    const QString none = QString::fromLatin1(kNoValue);
    for (QLineEdit* field : {ui->lineEditSerial, ui->lineEditSystemStatus, ui->lineEdit_lat,
                             ui->lineEdit_lon})
        field->setText(none);
}

void DeviceStatusWidget::updateDeviceDisplay()
{
    if (ui->comboBoxDisplay->currentIndex() == 0 || m_state != Connected)
        return;

    std::vector<unsigned char> image(kScreenBufferSize);
    int size = 0;
    QPixmap pixmap;
    const bool ok = m_m52protocol->readFile(M52ScreenImage, 1, 0, 0, 0, 0, nullptr, nullptr,
                                            nullptr, image.data(), int(image.size()), &size);
    if (ok && size > 0 && pixmap.loadFromData(image.data(), uint(size))) {
        m_displayFailures = 0;
        ui->label->setPixmap(
            pixmap.scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else if (++m_displayFailures >= kMaxScreenFailures) {
        // A device that stopped answering would otherwise hold the window
        // for a time-out on every tick.
        ui->comboBoxDisplay->setCurrentIndex(0);
        QMessageBox::critical(this, tr("Error"),
                              tr("Device screen cannot be read; screen mirroring is turned off."));
        return;
    }
    if (ui->comboBoxDisplay->currentIndex() != 0 && m_state == Connected)
        m_displayTimer->start();
}

void DeviceStatusWidget::on_comboBoxDisplay_currentIndexChanged(int index)
{
    m_displayTimer->stop();
    m_displayFailures = 0;
    QPushButton* keys[] = {ui->btnUp, ui->btnLeft, ui->btnOk, ui->btnRight, ui->btnDown};
    if (index == 0) {
        for (QPushButton* key : keys)
            key->setEnabled(false);
        ui->label->clear();
        return;
    }
    if (index == 1)
        m_displayTimer->setInterval(500);
    else if (index == 2)
        m_displayTimer->setInterval(1000);
    for (QPushButton* key : keys)
        key->setEnabled(true);
    m_displayTimer->start();
}

void DeviceStatusWidget::onDevStatusData(std::tr1::shared_ptr<M52_status> status)
{
    if (!status)
        return;
    {
        // Showing the device's state is no request to change it: only a
        // person's choice sends the recording command.
        const QSignalBlocker blocker(ui->comboBoxRecord);
        ui->comboBoxRecord->setCurrentIndex(status->recording() != 0 ? 1 : 0);
    }
    ui->lineEditSystemStatus->setText(errorStatusText(status->error_flags()));
    if (status->hasPosition()) {
        ui->lineEdit_lat->setText(formatCoordinate(double(status->latitude()), 1));
        ui->lineEdit_lon->setText(formatCoordinate(double(status->longitude()), 0));
    } else {
        ui->lineEdit_lat->setText(QString::fromLatin1(kNoValue));
        ui->lineEdit_lon->setText(QString::fromLatin1(kNoValue));
    }
}

void DeviceStatusWidget::onDevTotalData(std::tr1::shared_ptr<M52_total_data> total)
{
    if (!total)
        return;
    m_cps = float(total->cps());
    m_nps = float(total->nps());
    m_doseRate = total->dose_rate();
    m_doseUnit = total->doseUnit();

    QString number, unit;
    formatDose(m_doseRate, m_doseUnit, number, unit);
    ui->lineEdit_doseRate->setText(QStringLiteral("%1 %2/hr").arg(number, unit));
    ui->lineEdit_cps->setText(QStringLiteral("%1 cps").arg(double(m_cps), 0, 'g'));
    ui->lineEdit_neutron->setText(QStringLiteral("%1 nps").arg(double(m_nps), 0, 'g'));
    m_staleTimer->start();
}

void DeviceStatusWidget::onDevSpectrumData(std::tr1::shared_ptr<Spectrum>)
{
}

void DeviceStatusWidget::on_comboBoxRecord_currentIndexChanged(int index)
{
    m_m52protocol->setDataRecording(index == 1 ? 1 : 0);
}

void DeviceStatusWidget::on_btn_restartDevice_clicked()
{
    m_m17protocol->restart();
    m_repeatConnect = kReconnectAttempts;
    m_reconnectTimer->start();
}

void DeviceStatusWidget::on_btn_disconnectDevice_clicked()
{
    // The user's disconnect is not undone by a pending reconnection.
    m_reconnectTimer->stop();
    m_repeatConnect = 0;
    m_device->disconnectDevice();
}

void DeviceStatusWidget::sendKey(int keyCode)
{
    m_m52protocol->sendKey(keyCode);
}

void DeviceStatusWidget::on_btnOk_clicked()
{
    sendKey(kKeyOk);
}

void DeviceStatusWidget::on_btnDown_clicked()
{
    sendKey(kKeyDown);
}

void DeviceStatusWidget::on_btnUp_clicked()
{
    sendKey(kKeyUp);
}

void DeviceStatusWidget::on_btnLeft_clicked()
{
    sendKey(kKeyLeft);
}

void DeviceStatusWidget::on_btnRight_clicked()
{
    sendKey(kKeyRight);
}

void DeviceStatusWidget::on_btn_download_clicked()
{
    if (device_state(m_device->handle()) != 2) {
        QMessageBox::critical(this, tr("Error"), tr("Device not connected!"));
        return;
    }
    if (m_device->type() != DeviceType::M52) {
        QMessageBox::critical(this, tr("Error"), tr("Incompatible device!"));
        m_device->disconnectDevice();
        return;
    }
    DownloadDialog dialog(this, m_m52protocol, m_index);
    dialog.exec();
}
