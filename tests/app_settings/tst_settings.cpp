// Depot measurement settings: "scale_factor.ini" and the settings dialog.
#include "Measure.h"
#include "SettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Each test runs in its own new temporary directory, which becomes the working directory.
// Measure::settingsFilePath() resolves "scale_factor.ini" inside it, so every load() and save()
// here touches only that test's file.
class SettingsTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init before every test function. The previous working directory is saved before
    // switching so that cleanup can go back to it.
    void init();
    // The working directory is restored before the temporary directory is deleted, so the process
    // never sits in a directory that has been removed.
    void cleanup();
    void defaultsWithoutFile();
    void roundTripKeepsScaleFactor();
    void fileValues_data();
    void fileValues();
    void damagedFileGivesDefaults();
    void saveToUnwritablePlaceFails();
    void dialogShowsValues();
    void dialogAccept_data();
    void dialogAccept();
    void dialogCancelKeepsValues();

private:
    // Replaces the settings file in the test directory with the given raw bytes. The QFile is
    // closed when it goes out of scope, so the text is on disk before the caller runs load().
    void writeIni(const QByteArray& text);
    QLineEdit* edit(SettingsDialog& d, const char* name) { return d.findChild<QLineEdit*>(name); }

    QTemporaryDir* dir = nullptr;
    QString oldCwd;
};

void SettingsTest::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
}

void SettingsTest::cleanup()
{
    QDir::setCurrent(oldCwd);
    delete dir;
    dir = nullptr;
}

void SettingsTest::writeIni(const QByteArray& text)
{
    QFile f(dir->filePath("scale_factor.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void SettingsTest::defaultsWithoutFile()
{
    QCOMPARE(Measure::settingsFilePath(), dir->filePath("scale_factor.ini"));
    Measure m;
    // The fields start from values that are not the defaults, so the checks prove that load()
    // reset them. For example, measTime goes from 1 to 5 and drAvgLen from 2 to 5.
    m.measTime = 1;
    m.autoSave = false;
    m.drAvgLen = 2;
    m.doseThreshold = 3;
    m.load();
    QCOMPARE(m.measTime, 5);
    QCOMPARE(m.autoSave, true);
    QCOMPARE(m.drAvgLen, 5);
    QCOMPARE(m.doseThreshold, 50.0);
    QVERIFY(!QFile::exists("scale_factor.ini"));  // loading creates nothing

    // Saving the defaults creates the file with the four keys and no ScaleFactor.
    QVERIFY(m.save());
    // Reading the file back through QSettings checks what is on disk, not Measure's own view:
    // exactly four keys are stored and none is named ScaleFactor.
    QSettings ini("scale_factor.ini", QSettings::IniFormat);
    QCOMPARE(ini.allKeys().size(), 4);
    QVERIFY(!ini.contains("ScaleFactor"));
}

void SettingsTest::roundTripKeepsScaleFactor()
{
    // ScaleFactor is not one of the Measure fields used here. Its value "125" must survive a load,
    // change and save cycle unchanged.
    writeIni("[General]\nScaleFactor=125\nMeasTime=5\n");
    Measure m;
    m.load();
    m.measTime = 120;
    m.autoSave = false;
    m.drAvgLen = 9;
    m.doseThreshold = 0.1 + 0.2;  // not representable in six digits
    QVERIFY(m.save());

    Measure back;
    back.load();
    QCOMPARE(back.measTime, 120);
    QCOMPARE(back.autoSave, false);
    QCOMPARE(back.drAvgLen, 9);
    QCOMPARE(back.doseThreshold, 0.1 + 0.2);

    // Reading the keys as strings fixes their stored form: integers as plain decimal text and the
    // boolean as "false".
    QSettings ini("scale_factor.ini", QSettings::IniFormat);
    QCOMPARE(ini.value("ScaleFactor").toString(), QStringLiteral("125"));
    QCOMPARE(ini.value("AutoSave").toString(), QStringLiteral("false"));
    QCOMPARE(ini.value("MeasTime").toString(), QStringLiteral("120"));
}

// Each row holds raw file text and the four values load() must produce. A key left out of a row
// must come back as its default: MeasTime 5, AutoSave true, DrAvgLen 5, Dose_THR 50.
void SettingsTest::fileValues_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("measTime");
    QTest::addColumn<bool>("autoSave");
    QTest::addColumn<int>("drAvgLen");
    QTest::addColumn<double>("threshold");

    QTest::newRow("written_values") << QByteArray("[General]\nMeasTime=30\nAutoSave=false\nDrAvgLen=3\nDose_THR=12.5\n")
                                    << 30 << false << 3 << 12.5;
    QTest::newRow("missing_keys_default") << QByteArray("[General]\nMeasTime=7\n") << 7 << true << 5 << 50.0;
    // An unreadable threshold becomes 0.0, not the default 50. Unreadable MeasTime text instead
    // falls back to 5, as the meas_time_not_a_number row shows.
    QTest::newRow("threshold_not_a_number_reads_as_zero")
        << QByteArray("[General]\nDose_THR=x\nDrAvgLen=9\n") << 5 << true << 9 << 0.0;
    // AutoSave is false for "false" in any letter case, for "0" and for an empty value. Any other
    // text, such as "no", reads as true.
    QTest::newRow("autosave_FALSE_any_case") << QByteArray("[General]\nAutoSave=FaLsE\n") << 5 << false << 5 << 50.0;
    QTest::newRow("autosave_zero") << QByteArray("[General]\nAutoSave=0\n") << 5 << false << 5 << 50.0;
    QTest::newRow("autosave_empty") << QByteArray("[General]\nAutoSave=\n") << 5 << false << 5 << 50.0;
    QTest::newRow("autosave_other_text_true") << QByteArray("[General]\nAutoSave=no\n") << 5 << true << 5 << 50.0;
    // Times and window lengths that are not positive whole numbers fall back
    // to their defaults (a garbage file once showed "Meas Time: -1 s / 0 s").
    QTest::newRow("meas_time_zero") << QByteArray("[General]\nMeasTime=0\n") << 5 << true << 5 << 50.0;
    QTest::newRow("meas_time_negative") << QByteArray("[General]\nMeasTime=-1\n") << 5 << true << 5 << 50.0;
    QTest::newRow("meas_time_not_a_number")
        << QByteArray("[General]\nMeasTime=abc\nDrAvgLen=9\n") << 5 << true << 9 << 50.0;
    // "2.5" is not a whole number, so MeasTime falls back to 5 instead of being cut down to 2.
    QTest::newRow("meas_time_fraction") << QByteArray("[General]\nMeasTime=2.5\n") << 5 << true << 5 << 50.0;
    QTest::newRow("avg_len_zero") << QByteArray("[General]\nDrAvgLen=0\n") << 5 << true << 5 << 50.0;
    QTest::newRow("avg_len_negative") << QByteArray("[General]\nDrAvgLen=-4\n") << 5 << true << 5 << 50.0;
    QTest::newRow("avg_len_not_a_number") << QByteArray("[General]\nDrAvgLen=five\n") << 5 << true << 5 << 50.0;
    QTest::newRow("both_garbage") << QByteArray("[General]\nMeasTime=-7\nDrAvgLen=-1\nAutoSave=false\n")
                                  << 5 << false << 5 << 50.0;
    // 1 is the smallest value kept as written; 0 and negative values fall back to the default.
    QTest::newRow("one_is_kept") << QByteArray("[General]\nMeasTime=1\nDrAvgLen=1\n") << 1 << true << 1 << 50.0;
}

void SettingsTest::fileValues()
{
    QFETCH(QByteArray, ini);
    writeIni(ini);
    Measure m;
    m.load();
    // QTEST compares each field with the column of the same name in the current data row.
    QTEST(m.measTime, "measTime");
    QTEST(m.autoSave, "autoSave");
    QTEST(m.drAvgLen, "drAvgLen");
    QTEST(m.doseThreshold, "threshold");
}

void SettingsTest::damagedFileGivesDefaults()
{
    // A fixed 4096-byte pattern that is not settings text. load() must still succeed and leave
    // every field at its default.
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131 + 7) & 0xFF));
    writeIni(junk);
    Measure m;
    m.load();
    QCOMPARE(m.measTime, 5);
    QCOMPARE(m.autoSave, true);
    QCOMPARE(m.drAvgLen, 5);
    QCOMPARE(m.doseThreshold, 50.0);
}

void SettingsTest::saveToUnwritablePlaceFails()
{
    Measure m;
    m.measTime = 11;
    // a path under a regular file can never be created
    writeIni("[General]\n");
    // writeIni first creates scale_factor.ini as a regular file, so a path that uses it as a
    // directory cannot be opened. save() returns false and leaves the in-memory measTime of 11 as
    // it was.
    QVERIFY(!m.save(dir->filePath("scale_factor.ini/scale_factor.ini")));
    QCOMPARE(m.measTime, 11);
}

void SettingsTest::dialogShowsValues()
{
    Measure m;
    m.measTime = 42;
    m.drAvgLen = 7;
    m.autoSave = false;
    m.doseThreshold = 12.5;
    // The dialog fills its widgets from Measure when it is built. The widgets are found by object
    // name, so renaming them in the form breaks these tests.
    SettingsDialog d(&m);
    QCOMPARE(d.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(edit(d, "lineEdit")->text(), QStringLiteral("42"));
    QCOMPARE(edit(d, "lineEdit_2")->text(), QStringLiteral("7"));
    QCOMPARE(edit(d, "lineEdit_3")->text(), QStringLiteral("12.5"));
    QVERIFY(!d.findChild<QCheckBox*>("checkBox")->isChecked());

    m.doseThreshold = 50;
    SettingsDialog d2(&m);
    // A whole-valued threshold is shown without a fractional part: 50 appears as "50", not "50.0".
    QCOMPARE(edit(d2, "lineEdit_3")->text(), QStringLiteral("50"));
}

// The rows show how OK reads the fields. Text that is not an int, including "99999999999", which
// is too large for int, gives 0. Negative values are kept. A window length below 1, or text in
// that field, gives 1.
void SettingsTest::dialogAccept_data()
{
    QTest::addColumn<QString>("measText");
    QTest::addColumn<QString>("avgText");
    QTest::addColumn<QString>("thrText");
    QTest::addColumn<int>("measTime");
    QTest::addColumn<int>("drAvgLen");
    QTest::addColumn<double>("threshold");

    QTest::newRow("plain") << "60" << "10" << "75.25" << 60 << 10 << 75.25;
    QTest::newRow("not_numbers_give_zero") << "abc" << "7" << "x" << 0 << 7 << 0.0;
    QTest::newRow("out_of_int_range_gives_zero") << "99999999999" << "3" << "1" << 0 << 3 << 1.0;
    QTest::newRow("negative_time_kept") << "-5" << "2" << "-1" << -5 << 2 << -1.0;
    QTest::newRow("avg_len_zero_taken_as_one") << "5" << "0" << "50" << 5 << 1 << 50.0;
    QTest::newRow("avg_len_text_taken_as_one") << "5" << "many" << "50" << 5 << 1 << 50.0;
}

void SettingsTest::dialogAccept()
{
    QFETCH(QString, measText);
    QFETCH(QString, avgText);
    QFETCH(QString, thrText);
    Measure m;
    m.autoSave = true;
    SettingsDialog d(&m);
    edit(d, "lineEdit")->setText(measText);
    edit(d, "lineEdit_2")->setText(avgText);
    edit(d, "lineEdit_3")->setText(thrText);
    d.findChild<QCheckBox*>("checkBox")->setChecked(false);
    // Clicking OK must accept the dialog and copy all four values into Measure. The unchecked box
    // turns autoSave from true to false.
    d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QTEST(m.measTime, "measTime");
    QTEST(m.drAvgLen, "drAvgLen");
    QTEST(m.doseThreshold, "threshold");
    QCOMPARE(m.autoSave, false);
}

void SettingsTest::dialogCancelKeepsValues()
{
    Measure m;
    m.doseThreshold = 0.1 + 0.2;
    {
        // Accepting without edits keeps the exact stored threshold.
        SettingsDialog d(&m);
        // Accepting without edits must not round the stored 0.1 + 0.2 through its shown text, and
        // the measTime default of 5 stays.
        d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(m.doseThreshold, 0.1 + 0.2);
        QCOMPARE(m.measTime, 5);
    }
    SettingsDialog d(&m);
    edit(d, "lineEdit")->setText("999");
    edit(d, "lineEdit_2")->setText("999");
    edit(d, "lineEdit_3")->setText("999");
    d.findChild<QCheckBox*>("checkBox")->setChecked(false);
    // Cancel rejects the dialog and drops every edit, including the checkbox, so all four fields
    // keep their earlier values.
    d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(m.measTime, 5);
    QCOMPARE(m.drAvgLen, 5);
    QCOMPARE(m.doseThreshold, 0.1 + 0.2);
    QCOMPARE(m.autoSave, true);
}

// QTEST_MAIN creates the application object that the dialog tests need. The moc include is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
