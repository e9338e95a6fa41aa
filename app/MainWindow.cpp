#include "MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QMessageBox>
#include <QSettings>
#include <QStyleFactory>
#include <QVector>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <memory>

#include "ui_MainWindow.h"

#include "ConnectDialog.h"
#include "Depot.h"
#include "DeviceStatusWidget.h"
#include "DownloadDialog.h"
#include "SettingsDialog.h"
#include "SqliteHelper.h"
#include "format.h"
#include "device/M17Protocol.h"
#include "device/MXXDevice.h"
#include "device/MXXSeeker.h"
#include "devlink/devlink.h"
#include "protocols/M52Protocol.h"


const char* const MainWindow::kVersion = "1.0.6";

namespace {

const int kSpectrumChannels = 1024;
// The family id of the M52 spectrometers, the only family the download
// supports.
const int kM52Type = 23;

} // namespace

// --- start-up ------------------------------------------------------------------

int MainWindow::scaleFactorPercent(const QString& iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    bool ok = false;
    const int percent = ini.value(QStringLiteral("ScaleFactor"), 100).toInt(&ok);
    // Text that is not a whole number would otherwise read as 0 and set a
    // scale of 0.0, which leaves a window nobody can see or use.
    if (!ok || percent <= 0)
        return 100;
    return percent;
}

QByteArray MainWindow::scaleFactorText(int percent)
{
    return QByteArray::number(percent / 100.0, 'f', 1);
}

void MainWindow::applyScaleFactor(const QString& iniFile)
{
    qputenv("QT_SCALE_FACTOR", scaleFactorText(scaleFactorPercent(iniFile)));
}

void MainWindow::setApplicationIdentity()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCoreApplication::setOrganizationName(QStringLiteral("Kortavel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kortavel.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Sondrex KV-18"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}

int MainWindow::run()
{
    std::unique_ptr<MainWindow> window;
    try {
        window.reset(new MainWindow);
    } catch (const std::exception& error) {
        // Without the link library there is no device to talk to; say so
        // instead of ending on an uncaught exception.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        QString::fromLocal8Bit(error.what()), QMessageBox::Ok);
        box.exec();
        return 1;
    }
    window->show();
    return QApplication::exec();
}

// --- the window ------------------------------------------------------------------

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(nullptr), m_device(nullptr), m_connectDialog(nullptr), m_state(0)
{
    // The resources sit in a static library: only a reference keeps them in
    // the program. The connect icon comes with the device panel's images.
    Q_INIT_RESOURCE(mainwindow);
    Q_INIT_RESOURCE(panel);
    // The form object waits in a guard until the seeker stands: the seeker
    // throws when the link library cannot start, and nothing may leak then.
    std::unique_ptr<Ui_MainWindow> form(new Ui_MainWindow);
    m_seeker.reset(new MXXSeeker);
    m_device = new MXXDevice;
    m_connectDialog = new ConnectDialog(m_seeker, this);
    m_connectionString.clear();
    m_state = 0;

    m_db.reset(new SqliteHelper(QStringLiteral("W0")));
    m_usedConnections.clear();

    ui = form.release();
    ui->setupUi(this);

    ui->menuBar->hide();
    ui->tab_5->buildDepot(0);
    ui->tab_6->buildDepot(1);

    setWindowTitle(QStringLiteral("Sondrex Depot") + QStringLiteral(" v") + QString::fromLatin1(kVersion));

    connectSignals();
    loadSettings();

    ui->btnDevice->setStyleSheet(QStringLiteral("padding: 15px;Text-align:left;"));
    const QString buttonStyle = QStringLiteral("padding: 15px;Text-align:left");
    for (QPushButton* button : {ui->btnConnect, ui->btnDisconnect, ui->btnDownload, ui->btnDistance,
                                ui->btnSettings, ui->btnQuit, ui->btnClearMap})
        button->setStyleSheet(buttonStyle);

    // The window's own device stays idle: its buttons are not offered.
    for (QPushButton* button : {ui->btnDistance, ui->btnClearMap, ui->btnDevice, ui->btnConnect,
                                ui->btnDisconnect, ui->btnDownload, ui->btnShowGps})
        button->hide();

    updateButtons();

    ui->device1->setIndex(1);
    ui->device2->setIndex(2);
    ui->device3->setIndex(3);

    ui->tabInfo->removeTab(1);
    equalReadingColumns();

    ui->widget->setMode(2);
    ui->widget->setXCaption(QStringLiteral("channel"));
    ui->widget->setYCaption(QStringLiteral("cnts"));

    const QString dbFile = QStringLiteral("database.sqlite");
    if (m_db->initDatabase(dbFile)) {
        ui->DB_label->setText(dbFile);
        ui->tab_5->setDb(m_db, &m_measure);
        ui->tab_6->setDb(m_db, &m_measure);
        ui->tab_3->setDb(m_db);
    } else {
        // The grids and the browser keep the database objects they built
        // themselves; the live readings and the panels work on. A click on
        // a position says why it cannot be measured.
        qWarning("cannot open database");
        const QString problem =
            tr("The database %1 cannot be used, so no depot position can be measured:\n%2")
                .arg(QDir::current().absoluteFilePath(dbFile), m_db->lastErrorText());
        ui->tab_5->setDatabaseProblem(problem);
        ui->tab_6->setDatabaseProblem(problem);
    }
}

void MainWindow::equalReadingColumns()
{
    // The three device columns of the "Actual" grid share the width equally
    // and never follow their texts: an empty header would otherwise shrink
    // its column to a sliver, and every new serial or reading would make the
    // columns jump. Each is as wide as a header or a typical reading needs.
    QLabel* const columns[3][4] = {
        {ui->lblDev1, ui->lblDoseRateField, ui->lblCpsField, ui->lblNeField},
        {ui->lblDev2, ui->lblDoseRateField2, ui->lblCpsField2, ui->lblNeField2},
        {ui->lblDev3, ui->lblDoseRateField3, ui->lblCpsField3, ui->lblNeField3},
    };
    const QFontMetrics header(ui->lblDev3->font());
    const QFontMetrics field(ui->lblDoseRateField3->font());
    const int width = std::max({header.horizontalAdvance(QStringLiteral("Device 3")),
                                field.horizontalAdvance(QStringLiteral("888 %1Sv/hr").arg(QChar(0x00B5))),
                                field.horizontalAdvance(QStringLiteral("88888 cps"))})
        + field.averageCharWidth();
    for (int c = 0; c < 3; ++c) {
        for (QLabel* label : columns[c]) {
            QSizePolicy policy = label->sizePolicy();
            policy.setHorizontalPolicy(QSizePolicy::Ignored);
            label->setSizePolicy(policy);
        }
        ui->gridLayout->setColumnStretch(c + 1, 1);
        ui->gridLayout->setColumnMinimumWidth(c + 1, width);
    }
    ui->gridLayout->setColumnStretch(0, 0);
}

void MainWindow::setStaleAfter(int ms)
{
    for (DeviceStatusWidget* panel : {ui->device1, ui->device2, ui->device3})
        panel->setStaleAfter(ms);
}

void MainWindow::clearActualColumn(int devNum)
{
    if (devNum < 1 || devNum > 3)
        return;
    QLabel* const doseRates[] = {ui->lblDoseRateField, ui->lblDoseRateField2, ui->lblDoseRateField3};
    QLabel* const countRates[] = {ui->lblCpsField, ui->lblCpsField2, ui->lblCpsField3};
    QLabel* const neutrons[] = {ui->lblNeField, ui->lblNeField2, ui->lblNeField3};
    doseRates[devNum - 1]->setText(QStringLiteral("-"));
    countRates[devNum - 1]->setText(QStringLiteral("-"));
    neutrons[devNum - 1]->setText(QStringLiteral("-"));
}

MainWindow::~MainWindow()
{
    // The window's own device goes before the seeker can shut the link
    // library down, so releasing it never calls into a stopped library.
    delete m_device;
    m_device = nullptr;
    delete ui;
}

void MainWindow::connectSignals()
{
    connect(ui->btnDevice, &QPushButton::clicked, this, &MainWindow::OnBtnDeviceClicked);
    connect(ui->btnConnect, &QPushButton::clicked, this, &MainWindow::OnBtnConnectClicked);
    connect(ui->btnDisconnect, &QPushButton::clicked, this, &MainWindow::OnBtnDisconnectClicked);
    connect(ui->btnDownload, &QPushButton::clicked, this, &MainWindow::OnBtnDownloadClicked);
    connect(ui->btnDistance, &QPushButton::clicked, this, &MainWindow::OnBtnDistanceClicked);
    connect(ui->btnSettings, &QPushButton::clicked, this, &MainWindow::OnBtnSettingsClicked);
    connect(ui->btnQuit, &QPushButton::clicked, this, &MainWindow::OnBtnQuitClicked);

    // The state changes come from the link library's communication thread.
    connect(m_device, &MXXDevice::connected, this, &MainWindow::OnDevConnected, Qt::QueuedConnection);
    connect(m_device, &MXXDevice::disconnected, this, &MainWindow::OnDevDisconnected, Qt::QueuedConnection);
    connect(m_device, &MXXDevice::connectionError, this, &MainWindow::OnDevConnectionError,
            Qt::QueuedConnection);

    for (DeviceStatusWidget* panel : {ui->device1, ui->device2, ui->device3})
        connect(panel, &DeviceStatusWidget::deviceConnection, this, &MainWindow::deviceConnection);
    // Only the first panel's instrument feeds the reading grid, the plot and
    // the depot grids.
    connect(ui->device1, &DeviceStatusWidget::dev_protocols, this, &MainWindow::define_protocols);
    // Its panel receives the same total-data records and says when they
    // stopped coming (a frozen instrument keeps its link open but sends
    // nothing): column 1 then shows "-" as the panel does.
    connect(ui->device1, &DeviceStatusWidget::ratesStale, this, &MainWindow::clearActualColumn);
}

void MainWindow::loadSettings()
{
    m_measure.load(Measure::settingsFilePath());
}

bool MainWindow::saveSettings()
{
    if (m_measure.save(Measure::settingsFilePath()))
        return true;
    errorBox(QStringLiteral("The settings could not be saved to %1.").arg(Measure::settingsFilePath()));
    return false;
}

void MainWindow::errorBox(const QString& text)
{
    QMessageBox::critical(this, QStringLiteral("Error"), text, QMessageBox::Ok);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveSettings();
    event->accept();
}

// --- command buttons ---------------------------------------------------------------

void MainWindow::OnBtnDeviceClicked()
{
    if (!m_connectDialog->select(QStringList()))
        return;
    m_connectionString = m_connectDialog->connectionString();
    saveSettings();
}

void MainWindow::OnBtnDownloadClicked()
{
    if (device_state(m_device->handle()) != 2) {
        errorBox(QStringLiteral("Device not connected!"));
        return;
    }
    if (m_device->type() != kM52Type) {
        errorBox(QStringLiteral("Incompatible device!"));
        m_device->disconnectDevice();
        return;
    }
    DownloadDialog dialog(this, m_m52protocol, 0);
    dialog.exec();
}

void MainWindow::OnBtnConnectClicked()
{
    if (device_state(m_device->handle()) != 0)
        return;
    if (!m_device->connectDevice(m_connectionString)) {
        errorBox(QStringLiteral("Device connection create error!"));
        m_state = 2;
    } else {
        m_state = 3;
    }
    updateButtons();
}

void MainWindow::OnBtnDisconnectClicked()
{
    m_device->disconnectDevice();
}

void MainWindow::OnBtnSettingsClicked()
{
    SettingsDialog dialog(&m_measure, this);
    dialog.exec();
}

void MainWindow::OnBtnDistanceClicked()
{
}

void MainWindow::OnBtnQuitClicked()
{
    close();
}

// --- the window's own device --------------------------------------------------------

void MainWindow::OnDevConnected()
{
    m_state = 1;
    if (m_m52protocol) {
        m_device->addProtocol(m_m52protocol);
        m_m52protocol->setDataMask(0xFFFF);
    }
    updateButtons();
}

void MainWindow::OnDevConnectionError()
{
    m_state = 2;
    ui->btnConnect->setEnabled(true);
    ui->btnDevice->setEnabled(true);
    ui->btnDisconnect->setEnabled(false);
}

void MainWindow::OnDevDisconnected()
{
    m_state = 0;
    updateButtons();
}

void MainWindow::updateButtons()
{
    switch (m_state) {
    case 0:
        for (QLabel* field : {ui->lblDoseRateField, ui->lblDoseRateField2, ui->lblDoseRateField3,
                              ui->lblCpsField, ui->lblCpsField2, ui->lblCpsField3})
            field->setText(QStringLiteral("-"));
        ui->btnConnect->setEnabled(true);
        ui->btnDevice->setEnabled(true);
        ui->btnDisconnect->setEnabled(false);
        break;
    case 1:
        ui->btnConnect->setEnabled(false);
        ui->btnDevice->setEnabled(false);
        ui->btnDisconnect->setEnabled(true);
        ui->btnDownload->setEnabled(true);
        break;
    case 2:
        ui->btnConnect->setEnabled(true);
        ui->btnDevice->setEnabled(true);
        ui->btnDisconnect->setEnabled(false);
        break;
    default:
        break;
    }
}

// --- the first panel's readings ------------------------------------------------------

void MainWindow::OnDevStatusData(std::tr1::shared_ptr<M52_status>)
{
}

void MainWindow::OnDevTotalData(std::tr1::shared_ptr<M52_total_data> totalData)
{
    if (!totalData)
        return;
    QString number;
    QString unit;
    formatDose(totalData->dose_rate(), totalData->doseUnit(), number, unit);
    ui->lblDoseRateField->setText(QStringLiteral("%1 %2/hr").arg(number, unit));
    ui->lblCpsField->setText(
        QStringLiteral("%1 cps").arg(double(float(totalData->cps())), 0, 'g', -1));
    ui->lblNeField->setText(
        QStringLiteral("%1 nps").arg(double(float(totalData->nps())), 0, 'g', -1));
}

void MainWindow::OnDevSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum)
{
    // The channel count alone does not bound the data: a spectrum object
    // reports 1024 channels whatever it holds, so the length is checked too.
    if (!spectrum || spectrum->channels() != kSpectrumChannels
        || spectrum->data().size() != kSpectrumChannels)
        return;
    QVector<double> x(kSpectrumChannels);
    QVector<double> y(kSpectrumChannels);
    const auto& counts = spectrum->data();
    for (int i = 0; i < kSpectrumChannels; ++i) {
        x[i] = i;
        y[i] = static_cast<qint32>(counts[i]);
    }
    ui->widget->setData(x, y);
}

void MainWindow::define_protocols(std::tr1::shared_ptr<M17Protocol> m17,
                                  std::tr1::shared_ptr<M52Protocol> m52)
{
    m_m17protocol = m17;
    m_m52protocol = m52;
    if (m52) {
        // The first panel hands the same pair over at every connection; a
        // unique connection lets each record reach each slot once however
        // often the device reconnects.
        const auto type = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
        connect(m52.get(), &M52Protocol::statusData, this, &MainWindow::OnDevStatusData, type);
        connect(m52.get(), &M52Protocol::totalData, this, &MainWindow::OnDevTotalData, type);
        connect(m52.get(), &M52Protocol::spectrumData, this, &MainWindow::OnDevSpectrumData, type);
    }
    ui->tab_5->setProtocols(m17, m52);
    ui->tab_6->setProtocols(m17, m52);
}

void MainWindow::deviceConnection(QString connStr, bool connected, QString serial, int devNum)
{
    QLabel* const headers[] = {ui->lblDev1, ui->lblDev2, ui->lblDev3};
    const bool column = devNum >= 1 && devNum <= 3;
    if (column)
        headers[devNum - 1]->setText(serial);
    if (connected) {
        m_usedConnections.append(connStr);
    } else {
        m_usedConnections.removeOne(connStr);
        if (column) {
            headers[devNum - 1]->setText(QStringLiteral("Device %1").arg(devNum));
            clearActualColumn(devNum);
        }
        // The depot measurement fed by the first instrument cannot go on.
        if (devNum == 1) {
            ui->tab_5->instrumentLost();
            ui->tab_6->instrumentLost();
        }
    }
    for (DeviceStatusWidget* panel : {ui->device1, ui->device2, ui->device3})
        panel->setUsedConnections(m_usedConnections);
}
