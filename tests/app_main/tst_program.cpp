// The program binary: it starts in the directory it is run in, creates its
// database there and keeps running until it is closed, also with a settings
// file whose scale factor is not a number.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class ProgramBinaryTest : public QObject
{
    Q_OBJECT

private slots:
    void startsAndKeepsRunning_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("no settings file") << QByteArray();
        QTest::newRow("scale factor 80") << QByteArray("[General]\nScaleFactor=80\n");
        QTest::newRow("scale factor not a number") << QByteArray("[General]\nScaleFactor=abc\n");
    }

    void startsAndKeepsRunning()
    {
        QFETCH(QByteArray, settings);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        if (!settings.isEmpty()) {
            QFile ini(work.filePath("scale_factor.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(settings);
        }
        QProcess program;
        program.setWorkingDirectory(work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QString::fromUtf8(SONDREX_PROGRAM), {});
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
        // The database is opened at the end of building the window.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(work.filePath("database.sqlite"))
                                     || program.state() == QProcess::NotRunning,
                                 60000);
        QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());
        QTest::qWait(300);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(ProgramBinaryTest)
#include "tst_program.moc"
