#include "GraphPanel.h"

#include "ui_GraphPanel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>

// The panel's pictures live in the window library, which is static: the
// resource initialiser must be referenced or the linker drops it.
static void initGraphPanelResources()
{
    Q_INIT_RESOURCE(graphpanel);
}

namespace {

constexpr double kKevPerChannel = 3.0;

// The scroll bar counts hundredths of an x unit; keep the conversion inside
// the int range whatever the data's scale.
int toScrollUnits(double v)
{
    const double r = std::round(v * 100.0);
    if (!(r > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(r < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

// The stored theme as last read. Live data replots every second; reading
// the settings store each time (a QSettings object stats its files) cost more
// than the data. The store is read again when a panel is shown, on request,
// and when the watcher below sees its file change.
int g_storedTheme = 0;
bool g_storedThemeRead = false;

int readStoredTheme()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Colors"));
    g_storedTheme = settings.value(QStringLiteral("ColorTheme"), 0).toInt();
    g_storedThemeRead = true;
    return g_storedTheme;
}

int storedTheme()
{
    return g_storedThemeRead ? g_storedTheme : readStoredTheme();
}

// One watcher for every panel of the program, on the settings file and its
// folder: the file is replaced, not rewritten, when another program saves it,
// and may not exist yet.
QFileSystemWatcher* themeWatcher()
{
    static QPointer<QFileSystemWatcher> watcher;
    if (!watcher) {
        watcher = new QFileSystemWatcher(QCoreApplication::instance());
        const QFileInfo file(QSettings().fileName());
        watcher->addPath(file.absolutePath());
        if (file.exists())
            watcher->addPath(file.absoluteFilePath());
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, [file] {
            if (QFileInfo::exists(file.absoluteFilePath()))
                watcher->addPath(file.absoluteFilePath());
        });
    }
    return watcher;
}

QString darkInfoStyle()
{
    const QString gap(41, QLatin1Char(' '));
    return QStringLiteral("background-color: QLinearGradient( x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #a0a0a0, stop: 1 #b0b0b0);")
        + gap + QStringLiteral("color: #ffffff;")
        + gap + QStringLiteral("border-color: white;")
        + gap + QStringLiteral("border-width:2px;");
}

struct ThemeColours
{
    QColor axis;
    bool grid;          // dotted grid pens set (the grey theme keeps them)
    bool subGridOn;     // make the sub-grid visible
    QColor plotBackground;
    QColor rectTop;     // gradient of the axis rect; invalid: plain background
    QColor rectBottom;
    const char* captionStyle;
    const char* panelStyle;
};

const ThemeColours kThemes[3] = {
    {Qt::white, true, true, QColor(80, 80, 80), QColor(80, 80, 80), QColor(30, 30, 30),
     "background-color:#505050", "background-color:#505050"},
    {Qt::black, false, false, QColor(120, 120, 120), QColor(130, 130, 130), QColor(80, 80, 80),
     "background-color:#787878; color:#000000", "background-color:#787878; color:#000000"},
    {Qt::black, true, false, QColor(240, 240, 240), QColor(), QColor(),
     "background-color:#F0F0F0; color:#000000", "background-color:#f0f0f0; color:#000000"},
};

} // namespace

GraphPanel::GraphPanel(QWidget* parent) : QWidget(parent), ui(new Ui_GraphPanel)
{
    initGraphPanelResources();
    ui->setupUi(this);

    ui->graph->addGraph();
    ui->graph->addGraph();  // second graph stays empty; callers may overlay into it

    // Wheel zoom on x only; no drag, no selection.
    ui->graph->setInteractions(QCP::iRangeZoom);
    ui->graph->axisRect(0)->setRangeDrag(Qt::Horizontal);
    ui->graph->axisRect(0)->setRangeZoom(Qt::Horizontal);

    connectXAxis();
    connect(ui->scrollBar, &QScrollBar::valueChanged, this, &GraphPanel::scrollBarChanged);
    connect(ui->graph, &QCustomPlot::mouseMove, this, &GraphPanel::mouseMove);

    setMode(0);
    graphColour = 0;
    pointSymbols = 0;
    applyTheme(-1);
    ui->btn_ch_kev->hide();

    QFileSystemWatcher* watcher = themeWatcher();
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &GraphPanel::reloadTheme);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &GraphPanel::reloadTheme);

    // Lines of single segments: a wide pen drawn as one polyline costs the
    // raster engine about three times as much, for joins nobody can tell apart.
    ui->graph->setPlottingHint(QCP::phFastPolylines, true);
    // The fill's only slanted edges lie under the graph's own 2-pixel line:
    // smoothing them cost four times the rest of the drawing and showed nowhere.
    ui->graph->graph(0)->setAntialiasedFill(false);
}

GraphPanel::~GraphPanel()
{
    delete ui;
}

void GraphPanel::connectXAxis()
{
    connect(ui->graph->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &GraphPanel::xAxisChanged);
}

void GraphPanel::disconnectXAxis()
{
    disconnect(ui->graph->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
               &GraphPanel::xAxisChanged);
}

void GraphPanel::setMode(int newMode)
{
    mode = newMode;
    struct Captions { const char* first; const char* second; };
    static const Captions kCaptions[6] = {
        {QT_TR_NOOP("Depth"), QT_TR_NOOP("Value")},
        {QT_TR_NOOP("Second(s)"), QT_TR_NOOP("Value")},
        {QT_TR_NOOP("Channel"), QT_TR_NOOP("Energy")},
        {QT_TR_NOOP("Time"), QT_TR_NOOP("Counts")},
        {QT_TR_NOOP("Time"), QT_TR_NOOP("Value")},
        {QT_TR_NOOP("Sample"), QT_TR_NOOP("Value")},
    };
    if (mode < 0 || mode > 5)
        return;

    const QString dash = QStringLiteral("-");
    ui->label_info1->setText(QStringLiteral("%1:").arg(tr(kCaptions[mode].first)));
    ui->label_info2->setText(QStringLiteral("%1:").arg(tr(kCaptions[mode].second)));
    ui->label_info_value1->setText(dash);
    ui->label_info_value2->setText(dash);
    ui->label_info1->setVisible(true);
    ui->label_info_value1->setVisible(true);
    ui->label_info2->setVisible(true);
    ui->label_info_value2->setVisible(true);
    const bool spectrum = (mode == 2);
    if (spectrum) {
        ui->label_info3->setText(QStringLiteral("%1:").arg(tr("Counts")));
        ui->label_info_value3->setText(dash);
    }
    ui->label_info3->setVisible(spectrum);
    ui->label_info_value3->setVisible(spectrum);
}

void GraphPanel::setData(const QVector<double>& x, const QVector<double>& y)
{
    xValues = x;
    yValues = y;
    ui->graph->graph(0)->setData(x, y, false);

    yLowerLimit = 0;
    yUpperLimit = y.isEmpty() ? 1.0 : 1.1 * *std::max_element(y.cbegin(), y.cend());
    ui->graph->yAxis->setRange(0, yUpperLimit);

    if (x.isEmpty()) {
        xLowerLimit = 0;
        xUpperLimit = 1.0;
    } else {
        const auto [lo, hi] = std::minmax_element(x.cbegin(), x.cend());
        xLowerLimit = *lo;
        xUpperLimit = 1.05 * *hi;
    }
    ui->graph->xAxis->setRange(xLowerLimit, xUpperLimit);

    ui->scrollBar->setRange(0, 0);
    // The one drawing of this update: callers do not replot again.
    ui->graph->replot(QCustomPlot::rpRefreshHint);
}

void GraphPanel::setXCaption(const QString& text)
{
    ui->label_captionX->setText(text);
}

void GraphPanel::setYCaption(const QString& text)
{
    ui->label_captionY->setText(text);
}

void GraphPanel::setColors(int colour, int symbols)
{
    graphColour = colour;
    pointSymbols = symbols;
    applyTheme(-1);
}

void GraphPanel::applyTheme(int requested)
{
    int applied = requested;
    if (requested == -1) {
        const int stored = storedTheme();
        applied = (stored < 0 || stored > 2) ? 0 : stored;
        theme = applied;
    } else {
        theme = requested;
        if (applied < 0 || applied > 2)
            applied = 0;
    }
    const ThemeColours& t = kThemes[applied];

    QCustomPlot* plot = ui->graph;
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
        const QPen pen(t.axis, 1, Qt::SolidLine);
        axis->setBasePen(pen);
        axis->setTickPen(pen);
        axis->setSubTickPen(pen);
        axis->setTickLabelColor(t.axis);
        if (t.grid) {
            axis->grid()->setPen(QPen(QColor(140, 140, 140), 1, Qt::DotLine));
            axis->grid()->setSubGridPen(QPen(QColor(80, 80, 80), 1, Qt::DotLine));
        }
        if (t.subGridOn)
            axis->grid()->setSubGridVisible(true);
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    plot->setBackground(t.plotBackground);
    if (t.rectTop.isValid()) {
        QLinearGradient gradient(0, 0, 0, 350);
        gradient.setColorAt(0, t.rectTop);
        gradient.setColorAt(1, t.rectBottom);
        plot->axisRect(0)->setBackground(gradient);
    } else {
        plot->axisRect(0)->setBackground(t.plotBackground);
    }
    const QString panelStyle = QString::fromLatin1(t.panelStyle);
    ui->label_captionY->setStyleSheet(QString::fromLatin1(t.captionStyle));
    ui->widget_2->setStyleSheet(panelStyle);
    ui->label_captionX->setStyleSheet(panelStyle);
    ui->frame_button->setStyleSheet(panelStyle);
    static const QString kInfoStyles[3] = {darkInfoStyle(), QStringLiteral("color: #ffffff;"),
                                           QStringLiteral("color: #000000;")};
    ui->widget_info->setStyleSheet(kInfoStyles[applied]);

    QCPGraph* g = plot->graph(0);
    if (pointSymbols != 0)
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 1.5), Qt::white, 9));
    if (graphColour == 2) {
        g->setBrush(QColor(60, 90, 200, 60));
        g->setPen(QPen(QColor(60, 90, 200), 2));
    } else {
        g->setBrush(QColor(60, 200, 90, 60));
        g->setPen(QPen(QColor(60, 200, 90), 2));
    }
}

void GraphPanel::reloadTheme()
{
    if (readStoredTheme() != theme)
        applyTheme(-1);
}

void GraphPanel::setChKevVisible(bool visible)
{
    ui->btn_ch_kev->hide();
    if (visible)
        ui->btn_ch_kev->show();
}

void GraphPanel::setButtonsVisible(bool visible)
{
    ui->frame_button->setVisible(visible);
}

QCustomPlot* GraphPanel::plot() const
{
    return ui->graph;
}

bool GraphPanel::saveAsBmp(const QString& fileName, int width, int height)
{
    // Rendered like QCustomPlot::saveBmp (scale 1, 96 dpi), but written
    // through QSaveFile so a failed write never leaves a truncated picture.
    QImage image = ui->graph->toPixmap(width, height, 1.0).toImage();
    if (image.isNull())
        return false;
    const int dotsPerMeter = qRound(96 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // flush() before commit(): QSaveFile does not notice a failed final
    // flush and would put a truncated picture in place.
    if (!image.save(&file, "BMP") || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void GraphPanel::on_btn_autoScale_clicked()
{
    disconnectXAxis();
    ui->graph->xAxis->setRange(xLowerLimit, xUpperLimit);
    ui->graph->yAxis->setRange(yLowerLimit, yUpperLimit);
    ui->graph->replot(QCustomPlot::rpRefreshHint);
    connectXAxis();
    ui->scrollBar->setRange(0, 0);
}

void GraphPanel::xAxisChanged(QCPRange range)
{
    const double L = range.lower;
    const double U = range.upper;
    QCPAxis* axis = ui->graph->xAxis;

    // Pull a zoom past either limit back inside, keeping the width where it
    // fits. Every bound change re-enters this slot with the new range.
    if (L < xLowerLimit) {
        axis->setRangeLower(xLowerLimit);
        axis->setRangeUpper(std::min(xUpperLimit, xLowerLimit - L + U));
    }
    if (U > xUpperLimit) {
        axis->setRangeUpper(xUpperLimit);
        axis->setRangeLower(xUpperLimit - U + L);
    }

    // The scroll bar is only a view of the range here: its own signal must
    // not feed a half-configured position back into the axis.
    const QSignalBlocker block(ui->scrollBar);
    if (L == xLowerLimit && U == xUpperLimit) {
        ui->scrollBar->setRange(0, 0);
        return;
    }
    if (L < xLowerLimit || U > xUpperLimit)
        return;

    const int width = toScrollUnits(U - L);
    ui->scrollBar->setRange(0, toScrollUnits(xUpperLimit - xLowerLimit) - width);
    ui->scrollBar->setValue(toScrollUnits(L - xLowerLimit));
    ui->scrollBar->setPageStep(width);
}

void GraphPanel::scrollBarChanged(int value)
{
    QCPAxis* axis = ui->graph->xAxis;
    const QCPRange current = axis->range();
    const double lower = xLowerLimit + value / 100.0;
    // Nothing to do when the range already starts where the bar points.
    const double offset = current.lower - lower;
    if (!(std::fabs(offset) > 0.01))
        return;

    disconnectXAxis();
    // One setRange keeps the width: moving the bounds one at a time would
    // swap them (and widen the range) on a jump larger than the width.
    axis->setRange(lower, lower + current.size());
    connectXAxis();
    ui->graph->replot(QCustomPlot::rpRefreshHint);
}

void GraphPanel::on_btn_scaleUp_clicked()
{
    ui->graph->yAxis->setRange(yLowerLimit, 0.85 * ui->graph->yAxis->range().upper);
    ui->graph->replot(QCustomPlot::rpRefreshHint);
}

void GraphPanel::on_btn_scaleDown_clicked()
{
    ui->graph->yAxis->setRange(yLowerLimit, 1.15 * ui->graph->yAxis->range().upper);
    ui->graph->replot(QCustomPlot::rpRefreshHint);
}

void GraphPanel::on_btn_ch_kev_clicked()
{
    const QVector<double> counts = yValues;
    QVector<double> x(counts.size());
    if (energyAxis) {
        ui->btn_ch_kev->setIcon(QIcon(QStringLiteral(":/icons/kev.png")));
        for (int i = 0; i < x.size(); ++i)
            x[i] = i;
        setData(x, counts);
        energyAxis = false;
        setXCaption(tr("Channels"));
    } else {
        ui->btn_ch_kev->setIcon(QIcon(QStringLiteral(":/icons/channel.png")));
        for (int i = 0; i < x.size(); ++i)
            x[i] = kKevPerChannel * i;
        setData(x, counts);
        energyAxis = true;
        setXCaption(tr("keV"));
    }
}

void GraphPanel::mouseMove(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    showReadout(ui->graph->xAxis->pixelToCoord(pos.x()), ui->graph->yAxis->pixelToCoord(pos.y()));
}

void GraphPanel::showReadout(double x, double y)
{
    if (x < 0 || y < 0)
        return;
    // The counts shown are the stored ones at the channel index, not the
    // mouse's y; past the stored values the read-out shows 0.
    auto countAt = [this](double index) {
        const double v = (index < yValues.size()) ? yValues[static_cast<int>(index)] : 0.0;
        return QStringLiteral("%1").arg(v, 0, 'g');
    };
    switch (mode) {
    case 4:
        ui->label_info_value1->setText(formatValue(x) + QStringLiteral("ms"));
        ui->label_info_value2->setText(formatValue(y) + QStringLiteral("mV/V"));
        break;
    case 0:
    case 1:
    case 5:
        ui->label_info_value1->setText(formatValue(x));
        ui->label_info_value2->setText(formatValue(y));
        break;
    case 2:
        if (energyAxis) {
            const double channel = std::round(static_cast<float>(x) / 3.0f);
            ui->label_info_value1->setText(QString::number(channel, 'f', 0));
            ui->label_info_value2->setText(QString::number(std::floor(x), 'f', 0));
            ui->label_info_value3->setText(countAt(channel));
        } else {
            const double channel = std::floor(x);
            ui->label_info_value1->setText(QString::number(channel, 'f', 0));
            ui->label_info_value2->setText(QStringLiteral("%1").arg(kKevPerChannel * x, 0, 'f', 0));
            ui->label_info_value3->setText(countAt(channel));
        }
        break;
    case 3: {
        const double index = std::floor(x);
        ui->label_info_value1->setText(QString::number(index, 'f', 0));
        ui->label_info_value2->setText(countAt(index));
        break;
    }
    default:
        break;
    }
}

void GraphPanel::mousePress(QMouseEvent*)
{
}

void GraphPanel::mouseRelease(QMouseEvent*)
{
}

void GraphPanel::beforeReplot()
{
}

QString GraphPanel::formatValue(double value)
{
    const QString pattern = QStringLiteral("%1");
    if (std::isnan(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0");
    if (value < 0)
        return pattern.arg(value, 0, 'f', 4, QLatin1Char(' '));
    if (value < 1)
        return pattern.arg(value, 0, 'f', 3, QLatin1Char(' '));
    if (value < 10)
        return pattern.arg(value, 1, 'f', 2, QLatin1Char(' '));
    if (value < 25)
        return pattern.arg(value, 2, 'f', 1, QLatin1Char(' '));
    return pattern.arg(value, 2, 'f', 0, QLatin1Char(' '));
}

void GraphPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reloadTheme();
}
