// Display texts of doses, dose rates and coordinates.
#include "format.h"

#include <QtTest>

#include <limits>

// Data-driven checks of the display helpers: each *_data slot adds rows that Qt Test feeds one at
// a time to the slot of the same name without the suffix.
class FormatTest : public QObject
{
    Q_OBJECT
private slots:
    void dose_data();
    void dose();
    void doseNotANumberKeepsCallerText();
    void coordinate_data();
    void coordinate();
    void convertUnit_data();
    void convertUnit();
    void gpsPosition();
    void visibleRows();
};

// The micro sign U+00B5 used in the expected units; the Greek small mu U+03BC looks the same but
// would compare unequal.
static const QString mu = QString(QChar(0x00B5));

void FormatTest::dose_data()
{
    QTest::addColumn<float>("value");
    // Selector 0 is gray, 1 sievert, 2 roentgen and 3 rem; row unknown_selector_gray shows that
    // another value falls back to gray.
    QTest::addColumn<int>("unitType");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("unit");

    QTest::newRow("nano_sievert") << 123.4f << 1 << "123" << "nSv";
    // A value above 1000 moves up one prefix and is divided by 1000, so 2500 nSv becomes 2.5 µSv;
    // below 10 it keeps one decimal, and from 10 on it has none, as 15 and 123 show.
    QTest::newRow("micro_sievert") << 2500.0f << 1 << "2.5" << mu + "Sv";
    QTest::newRow("micro_two_digits") << 15000.0f << 1 << "15" << mu + "Sv";
    QTest::newRow("milli_gray") << 2500000.0f << 0 << "2.5" << "mGy";
    // Roentgen rows start from micro: 500 prints as 500 µR, 1500 as 1.5 mR, and 2000000 as 2.0 R
    // with no prefix.
    QTest::newRow("micro_roentgen") << 500.0f << 2 << "500" << mu + "R";
    QTest::newRow("milli_roentgen") << 1500.0f << 2 << "1.5" << "mR";
    QTest::newRow("roentgen_no_prefix") << 2000000.0f << 2 << "2.0" << "R";
    // Negative values keep the nano prefix, even at -5000, and get three decimals.
    QTest::newRow("negative") << -0.25f << 1 << "-0.250" << "nSv";
    QTest::newRow("negative_large_stays_nano") << -5000.0f << 1 << "-5000.000" << "nSv";
    QTest::newRow("rem") << 40.0f << 3 << "40" << "nrem";
    // The step up needs strictly more than 1000: 1000 stays 1000 nSv, and 1000000 is 1000 µSv, not
    // 1.0 mSv.
    QTest::newRow("border_1000_strict") << 1000.0f << 1 << "1000" << "nSv";
    QTest::newRow("border_1e6_strict") << 1000000.0f << 1 << "1000" << mu + "Sv";
    QTest::newRow("just_above_1e6") << 1000001.0f << 1 << "1.0" << "mSv";
    QTest::newRow("zero_roentgen") << 0.0f << 2 << "0.0" << mu + "R";
    QTest::newRow("zero_gray") << 0.0f << 0 << "0.0" << "nGy";
    QTest::newRow("unknown_selector_gray") << 5.0f << 7 << "5.0" << "nGy";
    // The number of decimals is chosen before rounding: 9.96 is below 10, so it gets one decimal
    // and prints as 10.0 rather than 10.
    QTest::newRow("decimals_from_unrounded") << 9.96f << 0 << "10.0" << "nGy";
    // Likewise, 999.6 is not above 1000, so it stays in nGy and rounds to 1000 with no decimals.
    QTest::newRow("rounds_up_to_1000") << 999.6f << 0 << "1000" << "nGy";
    QTest::newRow("micro_sign_is_U+00B5") << 3000.0f << 0 << "3.0" << QString::fromUtf8("\xC2\xB5Gy");
}

void FormatTest::dose()
{
    QFETCH(float, value);
    QFETCH(int, unitType);
    QString number, unit;
    formatDose(value, unitType, number, unit);
    QTEST(number, "number");
    QTEST(unit, "unit");
}

void FormatTest::doseNotANumberKeepsCallerText()
{
    // Filled in beforehand so the test can see that a NaN value leaves the number untouched while
    // the unit is still set.
    QString number = QStringLiteral("keep");
    QString unit;
    formatDose(std::numeric_limits<float>::quiet_NaN(), 1, number, unit);
    QCOMPARE(number, QStringLiteral("keep"));
    QCOMPARE(unit, QStringLiteral("nSv"));
}

void FormatTest::coordinate_data()
{
    QTest::addColumn<double>("degrees");
    // Axis 0 adds E or W and axis 1 adds N or S, by sign; any other axis leaves only the trailing
    // space.
    QTest::addColumn<int>("axis");
    QTest::addColumn<QString>("text");

    const QString deg = QString(QChar(0x00B0));
    // 0.1951 degrees is 11.706 minutes, which gives 11'; the remaining 0.706 minutes are 42.36
    // seconds, shown with one decimal as 42.4.
    QTest::newRow("north") << 49.1951 << 1 << "49" + deg + " 11' 42.4\" N";
    QTest::newRow("south") << -0.5 << 1 << "0" + deg + " 30' 0.0\" S";
    QTest::newRow("east") << 17.25 << 0 << "17" + deg + " 15' 0.0\" E";
    QTest::newRow("west") << -12.5 << 0 << "12" + deg + " 30' 0.0\" W";
    // Zero takes the positive letter.
    QTest::newRow("zero_is_north") << 0.0 << 1 << "0" + deg + " 0' 0.0\" N";
    QTest::newRow("other_axis_no_letter") << -12.5 << 2 << "12" + deg + " 30' 0.0\" ";
    // Seconds that round to a full minute carry into the minutes, and a
    // full 60 minutes into the degrees.
    QTest::newRow("seconds_carry_into_minutes") << 19.0499999 << 0 << "19" + deg + " 3' 0.0\" E";
    // 0.99999 degrees is 59.9994 minutes; the 59.964 seconds round to 60.0, which makes 60 minutes
    // and so one more degree.
    QTest::newRow("seconds_carry_into_degrees") << 10.99999 << 1 << "11" + deg + " 0' 0.0\" N";
    QTest::newRow("carry_keeps_the_hemisphere") << -45.99999 << 0 << "46" + deg + " 0' 0.0\" W";
    // Here 59.94 seconds round to 59.9, so nothing carries.
    QTest::newRow("just_below_the_carry") << 19.0 + 2.0 / 60 + 59.94 / 3600 << 0
                                          << "19" + deg + " 2' 59.9\" E";
}

void FormatTest::coordinate()
{
    QFETCH(double, degrees);
    QFETCH(int, axis);
    QTEST(formatCoordinate(degrees, axis), "text");
}

void FormatTest::convertUnit_data()
{
    // Expected factors: gray and sievert stay unchanged, roentgen is divided by 10, rem is
    // multiplied by 100, and any other selector, negative included, gives 0.
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("unitType");
    QTest::addColumn<float>("expected");

    QTest::newRow("gray") << 100.0f << 0 << 100.0f;
    QTest::newRow("sievert") << 100.0f << 1 << 100.0f;
    QTest::newRow("roentgen") << 100.0f << 2 << 10.0f;
    QTest::newRow("rem") << 100.0f << 3 << 10000.0f;
    QTest::newRow("unknown") << 100.0f << 4 << 0.0f;
    QTest::newRow("negative_selector") << 100.0f << -1 << 0.0f;
}

void FormatTest::convertUnit()
{
    QFETCH(float, value);
    QFETCH(int, unitType);
    QTEST(convertDoseUnit(value, unitType), "expected");
}

void FormatTest::gpsPosition()
{
    // 48 deg 08.1234 min positive, 17 deg 02.5000 min negative (flag bit 8
    // clear); bit 31 of a word is not part of the value.
    PackedGpsPosition pos{0x80u, 4808u | (1234u << 17), 1702u | (5000u << 17) | 0x80000000u};
    // Each word holds degrees and whole minutes as ddmm below bit 17 (4808 is 48 and 8) and
    // ten-thousandths of a minute from bit 17 on (1234 is 0.1234), so the first value is 48 +
    // 8.1234 / 60.
    double first = 0, second = 0;
    decodeGpsPosition(pos, first, second);
    QVERIFY(qAbs(first - (48 + 8.1234 / 60)) < 1e-9);
    QVERIFY(qAbs(second + (17 + 2.5 / 60)) < 1e-9);

    // With flag bit 8 set in place of 0x80, the signs swap: the first value turns negative and the
    // second positive.
    pos.flags = 0x100u;
    decodeGpsPosition(pos, first, second);
    QVERIFY(first < 0);
    QVERIFY(second > 0);
}

void FormatTest::visibleRows()
{
    // With no widget to measure, the row count falls back to 20.
    QCOMPARE(defaultVisibleRows(nullptr), 20);
}

// Runs on a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(FormatTest)
#include "tst_format.moc"
