// Modal editor of the depot measurement settings.
#pragma once

#include <QDialog>

class Measure;
class Ui_SettingsDialog;

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // settings is not owned and must outlive the dialog.
    explicit SettingsDialog(Measure* settings, QWidget* parent = nullptr);
    ~SettingsDialog() override;

private:
    // Connected to the button box by pointer (not slots: the form's
    // by-name wiring would look for buttons of these names and complain).
    void on_btn_ok_clicked();
    void on_btn_cancel_clicked();

    Ui_SettingsDialog* ui;
    Measure* settings;
};
