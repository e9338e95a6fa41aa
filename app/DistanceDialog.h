// Small modal chooser for a distance measurement between two points: the
// caller runs it with exec() and, when it was accepted, reads choice().
#pragma once

#include <QDialog>

class Ui_DistanceDialog;

class DistanceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DistanceDialog(QWidget* parent = nullptr);
    ~DistanceDialog() override;

    // 0 until a choice was made; 1 clear, 2 first point, 3 second point.
    int choice() const { return m_choice; }

private slots:
    // Connected by object name when the form is built.
    void on_btn_clear_clicked();
    void on_btn_point1_clicked();
    void on_btn_point2_clicked();
    void on_btn_exit_clicked();

private:
    Ui_DistanceDialog* form;
    int m_choice;
};
