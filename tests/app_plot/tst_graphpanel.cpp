// The plot panel on a 1024-channel spectrum: limits, zoom, scroll bar,
// channel/energy axis, mouse read-out, colour themes.
#include "GraphPanel.h"
#include "support_qt/temp_settings.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class GraphPanelTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyData();
    void spectrumLimits();
    void zoomDrivesScrollBar();
    void scrollMovesRangeKeepingWidth_data();
    void scrollMovesRangeKeepingWidth();
    void zoomPulledBackInsideLimits_data();
    void zoomPulledBackInsideLimits();
    void autoScaleAndYScale();
    void formatValue_data();
    void formatValue();
    void modeCaptions();
    void readout_data();
    void readout();
    void readoutIgnoresNegativeCoordinates();
    void channelEnergyToggle();
    void themes();
    void graphColours();
    void saveAsBmp();

private:
    void loadSpectrum(int channels = 1024, double peak = 500);
    void setStoredTheme(int theme);
    QString label(const char* name) { return panel->findChild<QLabel*>(name)->text(); }
    QScrollBar* scrollBar() { return panel->findChild<QScrollBar*>("scrollBar"); }
    QCPRange xRange() { return panel->plot()->xAxis->range(); }
    void moveMouseTo(double x, double y);

    QTemporaryDir settingsDir;
    GraphPanel* panel = nullptr;
};

void GraphPanelTest::initTestCase()
{
    // The theme lives in the platform settings: keep the tests off the user's.
    QVERIFY(settingsDir.isValid());
    useTemporarySettings(settingsDir, "app_plot_test");
}

// The theme is stored before the panel is built, so every test starts from theme 0 (dark) whatever
// an earlier test left in the temporary settings.
void GraphPanelTest::init()
{
    setStoredTheme(0);
    panel = new GraphPanel;
    panel->resize(713, 400);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
}

// The panel is a raw pointer owned by the test: created in init, deleted here, and reset so that
// no later test sees a dangling widget.
void GraphPanelTest::cleanup()
{
    delete panel;
    panel = nullptr;
}

void GraphPanelTest::setStoredTheme(int theme)
{
    QSettings settings;
    settings.setValue("Colors/ColorTheme", theme);
}

// Builds a spectrum whose x values are the channel numbers and whose counts repeat 0 to 49 (count
// = channel % 50), except channel channels/3, which holds the peak; with the defaults that is
// channel 341 (1024 / 3) holding 500 instead of 41, so the peak sets the y limit.
void GraphPanelTest::loadSpectrum(int channels, double peak)
{
    QVector<double> x(channels), y(channels);
    for (int i = 0; i < channels; ++i) {
        x[i] = i;
        y[i] = (i == channels / 3) ? peak : (i % 50);
    }
    panel->setData(x, y);
}

// Replots at once so that coordToPixel uses the current axis layout, then sends a button-less
// MouseMove to the plot at the pixel of the given data point, which is what drives the read-out
// labels.
void GraphPanelTest::moveMouseTo(double x, double y)
{
    QCustomPlot* plot = panel->plot();
    plot->replot(QCustomPlot::rpImmediateRefresh);
    const QPointF pos(plot->xAxis->coordToPixel(x), plot->yAxis->coordToPixel(y));
    QMouseEvent event(QEvent::MouseMove, pos, plot->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &event);
}

// A spectrum is loaded first, so this checks that empty data resets the axes to 0..1 and empties
// the scroll bar rather than keeping the old limits.
void GraphPanelTest::emptyData()
{
    loadSpectrum();
    panel->setData({}, {});
    QCOMPARE(panel->plot()->graph(0)->dataCount(), 0);
    QCOMPARE(xRange().lower, 0.0);
    QCOMPARE(xRange().upper, 1.0);
    QCOMPARE(panel->plot()->yAxis->range().lower, 0.0);
    QCOMPARE(panel->plot()->yAxis->range().upper, 1.0);
    QCOMPARE(scrollBar()->maximum(), 0);
}

// The expected limits follow from the loaded data: x upper 1074.15 = 1023 × 1.05 and y upper 550 =
// 500 × 1.1. At the full range the scroll bar has nothing to move, so its maximum is 0.
void GraphPanelTest::spectrumLimits()
{
    loadSpectrum();
    QCOMPARE(panel->plot()->graph(0)->dataCount(), 1024);
    QCOMPARE(panel->plot()->graphCount(), 2);
    QCOMPARE(panel->plot()->graph(1)->dataCount(), 0);
    QCOMPARE(xRange().lower, 0.0);
    QCOMPARE(xRange().upper, 1074.15);
    QCOMPARE(panel->plot()->yAxis->range().upper, 550.0);
    QCOMPARE(scrollBar()->minimum(), 0);
    QCOMPARE(scrollBar()->maximum(), 0);
    // only wheel zoom on x, no drag
    QVERIFY(panel->plot()->interactions().testFlag(QCP::iRangeZoom));
    QVERIFY(!panel->plot()->interactions().testFlag(QCP::iRangeDrag));
    QCOMPARE(panel->plot()->axisRect(0)->rangeZoom(), Qt::Horizontal);
}

// The scroll bar works in hundredths of a channel: the full range 1074.15 gives 107415, a view of
// 100..200 gives a page step of 100 × 100 = 10000 and a value of 100 × 100 = 10000, and the
// maximum is the total minus one page.
void GraphPanelTest::zoomDrivesScrollBar()
{
    loadSpectrum();
    panel->plot()->xAxis->setRange(100, 200);
    QCOMPARE(scrollBar()->maximum(), 107415 - 10000);
    QCOMPARE(scrollBar()->pageStep(), 10000);
    QCOMPARE(scrollBar()->value(), 10000);

    // back to the full range: nothing to scroll
    panel->plot()->xAxis->setRange(0, 1074.15);
    QCOMPARE(scrollBar()->maximum(), 0);
}

// Each row sets a view, then moves the bar; the new lower bound is value / 100. For example 20000
// gives 200, 4000 gives 40 and 90000 gives 900, and the width of the view is kept in every case.
void GraphPanelTest::scrollMovesRangeKeepingWidth_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("newLower");

    QTest::newRow("small_step") << 100.0 << 200.0 << 20000 << 200.0;
    QTest::newRow("backwards") << 500.0 << 600.0 << 4000 << 40.0;
    QTest::newRow("jump_wider_than_range") << 100.0 << 200.0 << 90000 << 900.0;
    // the bar's position equals the old range's centre: still a real move
    QTest::newRow("target_at_old_centre") << 0.0 << 200.0 << 10000 << 100.0;
}

void GraphPanelTest::scrollMovesRangeKeepingWidth()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, value);
    QFETCH(double, newLower);
    loadSpectrum();
    panel->plot()->xAxis->setRange(lower, upper);
    scrollBar()->setValue(value);
    QCOMPARE(xRange().lower, newLower);
    QCOMPARE(xRange().upper, newLower + (upper - lower));
}

// A view past either limit is shifted back by its overshoot with its width kept (-50..50 becomes
// 0..100, 1024.15..1124.15 becomes 974.15..1074.15); a view wider than the limits is clamped to
// 0..1074.15, leaving the bar nothing to scroll.
void GraphPanelTest::zoomPulledBackInsideLimits_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("expectedLower");
    QTest::addColumn<double>("expectedUpper");
    QTest::addColumn<int>("scrollMax");

    QTest::newRow("below_lower_keeps_width") << -50.0 << 50.0 << 0.0 << 100.0 << 107415 - 10000;
    QTest::newRow("above_upper_keeps_width") << 1024.15 << 1124.15 << 974.15 << 1074.15 << 107415 - 10000;
    QTest::newRow("wider_than_limits") << -100.0 << 2000.0 << 0.0 << 1074.15 << 0;
}

void GraphPanelTest::zoomPulledBackInsideLimits()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    loadSpectrum();
    panel->plot()->xAxis->setRange(lower, upper);
    QTEST(xRange().lower, "expectedLower");
    QTEST(xRange().upper, "expectedUpper");
    QTEST(scrollBar()->maximum(), "scrollMax");
}

// Scale up multiplies the y upper bound by 0.85 and scale down by 1.15, so after both it is 550 ×
// 0.85 × 1.15. Auto scale then restores both axes and empties the bar.
void GraphPanelTest::autoScaleAndYScale()
{
    loadSpectrum();
    panel->findChild<QToolButton*>("btn_scaleUp")->click();
    QCOMPARE(panel->plot()->yAxis->range().upper, 550.0 * 0.85);
    panel->findChild<QToolButton*>("btn_scaleDown")->click();
    QCOMPARE(panel->plot()->yAxis->range().upper, 550.0 * 0.85 * 1.15);

    panel->plot()->xAxis->setRange(300, 400);
    QVERIFY(scrollBar()->maximum() > 0);
    panel->findChild<QToolButton*>("btn_autoScale")->click();
    QCOMPARE(xRange().lower, 0.0);
    QCOMPARE(xRange().upper, 1074.15);
    QCOMPARE(panel->plot()->yAxis->range().upper, 550.0);
    QCOMPARE(scrollBar()->maximum(), 0);
    // the range signal is connected again: a later zoom still drives the bar
    panel->plot()->xAxis->setRange(100, 200);
    QCOMPARE(scrollBar()->value(), 10000);
}

void GraphPanelTest::formatValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("fraction") << 0.5 << "0.500";
    QTest::newRow("negative") << -2.0 << "-2.0000";
    QTest::newRow("units") << 5.0 << "5.00";
    QTest::newRow("tens") << 12.34 << "12.3";
    QTest::newRow("border_25") << 25.0 << "25";
    QTest::newRow("large") << 100.6 << "101";
    QTest::newRow("nan") << qQNaN() << "";
}

// formatValue is reached through the meta-object system, so it must stay invokable under this name
// and signature or the QVERIFY fails.
void GraphPanelTest::formatValue()
{
    QFETCH(double, value);
    QString text;
    QVERIFY(QMetaObject::invokeMethod(panel, "formatValue", Q_RETURN_ARG(QString, text), Q_ARG(double, value)));
    QTEST(text, "text");
}

// Mode 2 shows three value rows and mode 4 hides the third; mode 9 has no captions of its own, so
// the ones from mode 4 remain.
void GraphPanelTest::modeCaptions()
{
    panel->setMode(2);
    QCOMPARE(label("label_info1"), QStringLiteral("Channel:"));
    QCOMPARE(label("label_info2"), QStringLiteral("Energy:"));
    QCOMPARE(label("label_info3"), QStringLiteral("Counts:"));
    QCOMPARE(label("label_info_value1"), QStringLiteral("-"));
    QVERIFY(panel->findChild<QLabel*>("label_info3")->isVisible());

    panel->setMode(4);
    QCOMPARE(label("label_info1"), QStringLiteral("Time:"));
    QCOMPARE(label("label_info2"), QStringLiteral("Value:"));
    QVERIFY(panel->findChild<QLabel*>("label_info3")->isHidden());
    QVERIFY(panel->findChild<QLabel*>("label_info_value3")->isHidden());

    panel->setMode(9);  // unknown: captions stay
    QCOMPARE(label("label_info1"), QStringLiteral("Time:"));

    panel->setXCaption("channel");
    panel->setYCaption("cnts");
    QCOMPARE(label("label_captionX"), QStringLiteral("channel"));
    QCOMPARE(label("label_captionY"), QStringLiteral("cnts"));
}

// In mode 2 the second value is three times the channel, rounded: 10.7 gives 32, 341.5 gives 1025
// and 1050.2 gives 3151. The third value is the count of the channel under the mouse (500 at 341)
// and is 0 past the last channel, not the mouse's y.
void GraphPanelTest::readout_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("energy");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("value1");
    QTest::addColumn<QString>("value2");
    QTest::addColumn<QString>("value3");

    // channel 10 holds 10 counts, channel 341 the peak of 500; outside mode 2
    // the third value label is hidden and keeps the form's text
    QTest::newRow("spectrum_channel_axis") << 2 << false << 10.7 << 3.0 << "10" << "32" << "10";
    QTest::newRow("spectrum_energy_axis") << 2 << true << 31.0 << 3.0 << "10" << "31" << "10";
    QTest::newRow("spectrum_peak_counts_not_mouse_y") << 2 << false << 341.5 << 3.0 << "341" << "1025" << "500";
    QTest::newRow("spectrum_past_last_channel") << 2 << false << 1050.2 << 3.0 << "1050" << "3151" << "0";
    QTest::newRow("time_counts") << 3 << false << 20.4 << 3.0 << "20" << "20" << "0";
    QTest::newRow("ms_mV_per_V") << 4 << false << 3.0 << 0.25 << "3.00ms" << "0.250mV/V" << "0";
    QTest::newRow("depth") << 0 << false << 12.34 << 30.0 << "12.3" << "30" << "0";
}

// On the energy axis the x value is in keV, so 31.0 reads back as channel 10; the button is made
// visible first because it starts hidden.
void GraphPanelTest::readout()
{
    QFETCH(int, mode);
    QFETCH(bool, energy);
    QFETCH(double, x);
    QFETCH(double, y);
    loadSpectrum();
    panel->setMode(mode);
    if (energy) {
        panel->setChKevVisible(true);
        panel->findChild<QPushButton*>("btn_ch_kev")->click();
    }
    // a narrow view, so a whole pixel lands within a thousandth of the target
    panel->plot()->xAxis->setRange(x - 0.5, x + 0.5);
    panel->plot()->yAxis->setRange(y - 0.05, y + 0.05);
    moveMouseTo(x, y);
    QTEST(label("label_info_value1"), "value1");
    QTEST(label("label_info_value2"), "value2");
    QTEST(label("label_info_value3"), "value3");
}

// With the mouse at a negative y the read-out is left untouched and still shows "-".
void GraphPanelTest::readoutIgnoresNegativeCoordinates()
{
    loadSpectrum();
    panel->setMode(2);
    panel->plot()->yAxis->setRange(-100, -50);
    moveMouseTo(100, -75);
    QCOMPARE(label("label_info_value1"), QStringLiteral("-"));
}

// Switching to keV multiplies every key by 3 (channel 5 becomes 15) and rescales the x limit to
// 1.05 × 3 × 1023; switching back restores the channel keys and leaves the counts unchanged, e.g.
// the peak of 500 at channel 341.
void GraphPanelTest::channelEnergyToggle()
{
    QVERIFY(panel->findChild<QPushButton*>("btn_ch_kev")->isHidden());
    panel->setChKevVisible(true);
    QVERIFY(!panel->findChild<QPushButton*>("btn_ch_kev")->isHidden());
    loadSpectrum();
    QPushButton* toggle = panel->findChild<QPushButton*>("btn_ch_kev");
    toggle->click();
    QCOMPARE(label("label_captionX"), QStringLiteral("keV"));
    QCOMPARE(panel->plot()->graph(0)->data()->at(5)->key, 15.0);
    QCOMPARE(xRange().upper, 1.05 * 3 * 1023);
    toggle->click();
    QCOMPARE(label("label_captionX"), QStringLiteral("Channels"));
    QCOMPARE(panel->plot()->graph(0)->data()->at(5)->key, 5.0);
    QCOMPARE(panel->plot()->graph(0)->data()->at(1023)->key, 1023.0);
    QCOMPARE(panel->plot()->graph(0)->data()->at(341)->value, 500.0);
}

// QTRY is used after the store changes because the panel picks up the stored theme by itself, with
// some delay, rather than at once; the later steps call reloadTheme and need no wait.
void GraphPanelTest::themes()
{
    QCustomPlot* plot = panel->plot();
    QWidget* info = panel->findChild<QWidget*>("widget_info");

    // the dark theme at start
    QCOMPARE(plot->xAxis->basePen().color(), QColor(Qt::white));
    QCOMPARE(info->styleSheet().size(), 272);
    QCOMPARE(plot->xAxis->upperEnding().style(), QCPLineEnding::esSpikeArrow);

    // Live data does not read the settings store; a change of the stored
    // theme reaches the panel by itself (the settings file is watched).
    setStoredTheme(2);
    QTRY_COMPARE(plot->xAxis->basePen().color(), QColor(Qt::black));
    QCOMPARE(info->styleSheet(), QStringLiteral("color: #000000;"));
    QCOMPARE(panel->findChild<QWidget*>("frame_button")->styleSheet(), QStringLiteral("background-color:#f0f0f0; color:#000000"));
    QCOMPARE(plot->axisRect(0)->background().isNull(), true);  // plain brush, no pixmap
    QCOMPARE(plot->axisRect(0)->backgroundBrush().color(), QColor(240, 240, 240));

    // Theme 1 keeps white text in the info area but draws the tick labels in black.
    setStoredTheme(1);
    panel->reloadTheme();
    QCOMPARE(info->styleSheet(), QStringLiteral("color: #ffffff;"));
    QCOMPARE(plot->xAxis->tickLabelColor(), QColor(Qt::black));

    // out of range counts as dark, and is re-applied on every reload
    setStoredTheme(7);
    panel->reloadTheme();
    QCOMPARE(plot->xAxis->basePen().color(), QColor(Qt::white));
    QCOMPARE(plot->xAxis->grid()->pen().style(), Qt::DotLine);
    QVERIFY(plot->xAxis->grid()->subGridVisible());

    // applyTheme with an out-of-range number also falls back to the dark theme, without going
    // through the settings.
    panel->applyTheme(5);
    QCOMPARE(plot->xAxis->basePen().color(), QColor(Qt::white));
}

// The default graph is a green line with no markers. setColors(2, 0) switches to blue with a
// translucent fill (alpha 60); setColors(1, 1) goes back to green with a 2 px pen and white-filled
// circle markers of size 9.
void GraphPanelTest::graphColours()
{
    QCPGraph* g = panel->plot()->graph(0);
    QCOMPARE(g->pen().color(), QColor(60, 200, 90));
    QCOMPARE(g->scatterStyle().shape(), QCPScatterStyle::ssNone);
    panel->setColors(2, 0);
    QCOMPARE(g->pen().color(), QColor(60, 90, 200));
    QCOMPARE(g->brush().color(), QColor(60, 90, 200, 60));
    panel->setColors(1, 1);
    QCOMPARE(g->pen().color(), QColor(60, 200, 90));
    QCOMPARE(g->pen().widthF(), 2.0);
    QCOMPARE(g->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    QCOMPARE(g->scatterStyle().size(), 9.0);
    QCOMPARE(g->scatterStyle().brush().color(), QColor(Qt::white));
}

// The bitmap has exactly the requested pixel size and is stamped at 96 dpi, i.e. qRound(96 /
// 0.0254) dots per metre. A path in a directory that does not exist makes the save fail without
// leaving any file.
void GraphPanelTest::saveAsBmp()
{
    loadSpectrum();
    QTemporaryDir dir;
    const QString file = dir.filePath("spectrum.bmp");
    QVERIFY(panel->saveAsBmp(file, 400, 300));
    QImage image(file);
    QCOMPARE(image.size(), QSize(400, 300));
    QCOMPARE(image.dotsPerMeterX(), qRound(96 / 0.0254));

    QVERIFY(!panel->saveAsBmp(dir.filePath("missing/spectrum.bmp"), 400, 300));
    QVERIFY(!QFile::exists(dir.filePath("missing/spectrum.bmp")));
}

QTEST_MAIN(GraphPanelTest)
#include "tst_graphpanel.moc"
