// The distance chooser: which button gives which choice, and whether the
// dialog ends accepted or rejected.
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/DistanceDialog.h"

// Drives DistanceDialog through exec(), queuing each click on a zero-delay timer so that it lands
// inside the dialog's modal loop and exec() returns its result code. choice() starts at 0 on a
// fresh dialog. Running exec() twice on one dialog shows that a rejecting exit leaves the choice
// from the earlier accepted run in place. The look of the four buttons is checked separately from
// their behaviour.
class DistanceDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void choiceOfEachButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("choice");
        // Clear, first point and second point accept with choices 1, 2 and 3; exit rejects a fresh
        // dialog, so its choice stays at the starting 0.
        QTest::newRow("clear") << "btn_clear" << int(QDialog::Accepted) << 1;
        QTest::newRow("first point") << "btn_point1" << int(QDialog::Accepted) << 2;
        QTest::newRow("second point") << "btn_point2" << int(QDialog::Accepted) << 3;
        QTest::newRow("exit right after opening") << "btn_exit" << int(QDialog::Rejected) << 0;
    }

    void choiceOfEachButton()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(int, choice);
        DistanceDialog dialog;
        QCOMPARE(dialog.choice(), 0);
        auto* target = dialog.findChild<QPushButton*>(button);
        QVERIFY(target);
        // Clicked from inside the dialog's own event loop, as a user would.
        QTimer::singleShot(0, target, [target] { QTest::mouseClick(target, Qt::LeftButton); });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(dialog.choice(), choice);
    }

    void exitKeepsEarlierChoice()
    {
        DistanceDialog dialog;
        auto* second = dialog.findChild<QPushButton*>("btn_point2");
        auto* exit = dialog.findChild<QPushButton*>("btn_exit");
        // click() emits the button's signal without a mouse event; the same dialog object is
        // reopened below so that the second exec() starts from choice 3.
        QTimer::singleShot(0, second, [second] { second->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QTimer::singleShot(0, exit, [exit] { exit->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // The rejected second run kept the 3 set by btn_point2 in the first.
        QCOMPARE(dialog.choice(), 3);
    }

    void buttonsCarryIconsAndTakeNoFocus()
    {
        DistanceDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Distance"));
        const QStringList names = {"btn_clear", "btn_point1", "btn_point2", "btn_exit"};
        const QStringList texts = {"Clear", "1st Point", "2nd Point", "Exit"};
        // names and texts pair up by index, so both lists must keep the same length and order.
        for (int i = 0; i < names.size(); ++i) {
            auto* button = dialog.findChild<QPushButton*>(names[i]);
            QVERIFY2(button, qPrintable(names[i]));
            QCOMPARE(button->text(), texts[i]);
            QVERIFY2(!button->icon().isNull(), qPrintable(names[i]));
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QCOMPARE(button->iconSize(), QSize(120, 55));
            QVERIFY(button->font().bold());
            QCOMPARE(button->font().pointSize(), 22);
        }
    }
};

QTEST_MAIN(DistanceDialogTest)
#include "tst_distance.moc"
