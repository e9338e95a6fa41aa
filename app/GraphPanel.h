// The plot panel: one data series on a QCustomPlot with a y caption, a
// read-out strip for the point under the mouse, an x caption, a scroll bar
// coupled to the x axis and a column of zoom buttons. Colours follow the
// theme stored under "Colors"/"ColorTheme" in the platform settings.
#pragma once

#include <QVector>
#include <QWidget>

#include "qcustomplot.h"

class Ui_GraphPanel;

class GraphPanel : public QWidget
{
    Q_OBJECT
public:
    explicit GraphPanel(QWidget* parent = nullptr);
    ~GraphPanel() override;

    // 0 depth, 1 seconds, 2 spectrum (channel, energy, counts), 3 time and
    // counts, 4 time in ms and mV/V, 5 samples.
    void setMode(int mode);
    // x and y are parallel lists; replaces graph 0, resets both axes to the
    // data's limits and draws the plot once (callers need not replot).
    void setData(const QVector<double>& x, const QVector<double>& y);
    void setXCaption(const QString& text);
    void setYCaption(const QString& text);
    // colour 2: blue graph, otherwise green; symbols != 0: circle at every point.
    void setColors(int colour, int symbols);
    // 0 dark, 1 grey, 2 light; -1 the stored theme. Out of range counts as 0.
    void applyTheme(int theme);
    // Reads the stored theme and applies it when it differs from the one
    // shown. Runs when the panel is shown and when the settings file
    // changes; setData does not read the settings store.
    void reloadTheme();
    void setChKevVisible(bool visible);
    void setButtonsVisible(bool visible);
    QCustomPlot* plot() const;
    // Writes the plot as a BMP image (atomically); false when it fails.
    bool saveAsBmp(const QString& fileName, int width, int height);

signals:
    void zoomExtent(bool status);

private slots:
    void on_btn_autoScale_clicked();
    void xAxisChanged(QCPRange range);
    void scrollBarChanged(int value);
    void on_btn_scaleUp_clicked();
    void on_btn_scaleDown_clicked();
    void on_btn_ch_kev_clicked();
    void mouseMove(QMouseEvent* event);
    void mousePress(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void beforeReplot();
    QString formatValue(double value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectXAxis();
    void disconnectXAxis();
    void showReadout(double x, double y);

    Ui_GraphPanel* ui;
    QVector<double> xValues;
    QVector<double> yValues;
    double xLowerLimit = 0;
    double xUpperLimit = 1;
    double yLowerLimit = 0;
    double yUpperLimit = 1;
    int mode = 0;
    int graphColour = 0;
    int pointSymbols = 0;
    int theme = -1;
    bool energyAxis = false;
};
