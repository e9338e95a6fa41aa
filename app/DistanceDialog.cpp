#include "DistanceDialog.h"

#include <QIcon>

#include "ui_DistanceDialog.h"

DistanceDialog::DistanceDialog(QWidget* parent)
    : QDialog(parent), form(new Ui_DistanceDialog), m_choice(0)
{
    Q_INIT_RESOURCE(mainwindow);
    form->setupUi(this);
    form->btn_clear->setIcon(QIcon(QStringLiteral(":/icons/clear.png")));
    form->btn_point1->setIcon(QIcon(QStringLiteral(":/icons/point.png")));
    form->btn_point2->setIcon(QIcon(QStringLiteral(":/icons/point.png")));
    form->btn_exit->setIcon(QIcon(QStringLiteral(":/icons/quit.png")));
    const QString style = QStringLiteral("padding: 10px;Text-align:left;");
    for (QPushButton* button : {form->btn_clear, form->btn_point1, form->btn_point2, form->btn_exit})
        button->setStyleSheet(style);
}

DistanceDialog::~DistanceDialog()
{
    delete form;
}

void DistanceDialog::on_btn_clear_clicked()
{
    m_choice = 1;
    accept();
}

void DistanceDialog::on_btn_point1_clicked()
{
    m_choice = 2;
    accept();
}

void DistanceDialog::on_btn_point2_clicked()
{
    m_choice = 3;
    accept();
}

void DistanceDialog::on_btn_exit_clicked()
{
    // The choice keeps its value: a caller that reads it after a rejected
    // run sees the last accepted choice (0 on a fresh dialog).
    reject();
}
