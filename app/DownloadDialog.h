#pragma once

// Downloads the survey data an M52 instrument keeps in its memory: the list
// of stored survey indices, then the survey records from the newest back,
// all of them or those of the last N days or hours. Every valid measurement
// point leaves as one addMapPoint signal. The caller checks that the device
// is connected and of the M52 family before building the dialog.
//
// The chosen limits are kept in the settings store ("DaysDelta",
// "HoursDelta", "SelectDelta") after a download that completed.

#include <QDialog>

#include <tr1/memory>

class M52Protocol;
class Ui_DownloadDialog;

class DownloadDialog : public QDialog
{
    Q_OBJECT

public:
    DownloadDialog(QWidget* parent, std::tr1::shared_ptr<M52Protocol> protocol, int devNum);
    ~DownloadDialog() override;

signals:
    void addMapPoint(double latitude, double longitude, double altitude, float cps,
                     float dose_rate, int dose_units, int devNum);

public slots:
    // Escape and the window's close button come here as well: a running
    // download stops after its current record, as with Cancel.
    void reject() override;

private slots:
    void on_btn_cancel_clicked();
    void on_btn_start_clicked();
    void on_btn_hours_down_clicked();
    void on_btn_hours_up_clicked();
    void on_btn_days_down_clicked();
    void on_btn_days_up_clicked();

private:
    Ui_DownloadDialog* ui;
    std::tr1::shared_ptr<M52Protocol> protocol;
    bool running;
    int deviceNumber;
};
