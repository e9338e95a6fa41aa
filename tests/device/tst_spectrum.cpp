// Spectrum arithmetic and copying: accumulation across channel counts, dead
// time, the wrapping sum and its cache, and the two family subclasses.

#include <QtTest>

#include <cfloat>

#include "device/Spectrum.h"

namespace {

// Builds n counts that rise by one from start, so ramp(4) gives {1, 2, 3, 4} and ramp(3, 1000)
// gives {1000, 1001, 1002}; distinct values let each check tell which source channel was added.
DataType ramp(int n, quint32 start = 1)
{
    DataType d(n);
    for (int i = 0; i < n; ++i)
        d[i] = start + static_cast<quint32>(i);
    return d;
}

} // namespace

// Each slot builds spectra from fixed numbers and checks the fields the spectrum class reports, so
// every expected value can be traced by hand from the constructor arguments.
class TestSpectrum : public QObject
{
    Q_OBJECT

private slots:
    void constructors();
    void deadTime_data();
    void deadTime();
    void accumulate_data();
    void accumulate();
    void accumulateKeepsOwnFields();
    void accumulateDerivedValues();
    void sumWrapsAndCaches();
    void copyAndAssign();
    void clear();
    void m22TakesTotals();
    void m26Type_data();
    void m26Type();
    void m26PileupAdds();
    void payloadMetatype();
};

void TestSpectrum::constructors()
{
    // The arguments are counts, live time 0, clock time 10, total 5, sequence 7 and FWHM 1.5; a
    // live time of 0 is why the dead_time property below reads 100.
    Spectrum main(DataType(1024, 0u), 0, 10, 5, 7, 1.5f);
    QCOMPARE(main.channels(), 1024);
    QCOMPARE(main.size(), size_t(1024));
    QCOMPARE(main.sum(), 0);
    QCOMPARE(main.dataD().size(), 1024);
    QCOMPARE(main.spectrumType(), 0);
    QCOMPARE(main.totalCount(), 5u);
    QCOMPARE(main.sequenceNum(), 7u);
    QCOMPARE(main.fwhmCs137(), 1.5f);
    QVERIFY(main.parent() == nullptr);

    // Here channels stays 1024 while the data is empty, so channels is not taken from the data
    // size.
    Spectrum sized(0);
    QCOMPARE(sized.size(), size_t(0));
    QCOMPARE(sized.dataD().size(), 0);
    QCOMPARE(sized.channels(), 1024);
    QCOMPARE(sized.sum(), 0);

    Spectrum sized16(16);
    QCOMPARE(sized16.size(), size_t(16));
    QCOMPARE(sized16.channels(), 1024);

    // With derived values only, channels follows their count of 3 and the integer counts are
    // zero-filled to the same length.
    Spectrum derived(DataTypeD{1.5, 2.5, 3.5}, 1, 2, 3, 4, 0.5f);
    QCOMPARE(derived.channels(), 3);
    QCOMPARE(derived.data(), DataType(3, 0u));
    QCOMPARE(derived.dataD(), (DataTypeD{1.5, 2.5, 3.5}));

    // Properties reach the same values by name.
    QCOMPARE(main.property("channels").toInt(), 1024);
    QCOMPARE(main.property("clock_time").toULongLong(), 10ull);
    QCOMPARE(main.property("dead_time").toFloat(), 100.0f);
    QCOMPARE(main.property("size").toULongLong(), 1024ull);
    QCOMPARE(main.property("sum").toInt(), 0);
    // setProperty returning true shows total_count is writable through the property system.
    QVERIFY(main.setProperty("total_count", 9u));
    QCOMPARE(main.totalCount(), 9u);
    QCOMPARE(main.property("data").value<DataType>().size(), 1024);
}

void TestSpectrum::deadTime_data()
{
    QTest::addColumn<qulonglong>("live");
    QTest::addColumn<qulonglong>("clock");
    QTest::addColumn<float>("expected");
    QTest::newRow("zero live") << 0ull << 10ull << 100.0f;
    QTest::newRow("both zero (divisor FLT_EPSILON)") << 0ull << 0ull << 100.0f;
    QTest::newRow("half") << 5ull << 10ull << 50.0f;
    QTest::newRow("none") << 10ull << 10ull << 0.0f;
    // Only the low 32 bits of each time count: both reduce to 0 here.
    QTest::newRow("low 32 bits only") << 4294967296ull << 8589934592ull << 100.0f;
    // With a zero clock the divisor is FLT_EPSILON, so a live time of 1 gives a large negative
    // percentage; the expected value is that raw result.
    QTest::newRow("zero clock, live 1") << 1ull << 0ull << (1.0f - 1.0f / FLT_EPSILON) * 100.0f;
}

void TestSpectrum::deadTime()
{
    QFETCH(qulonglong, live);
    QFETCH(qulonglong, clock);
    QFETCH(float, expected);
    // Four zero channels; only the two times matter for dead time.
    Spectrum s(DataType(4, 0u), live, clock, 0, 0, 0.0f);
    QCOMPARE(s.deadTime(), expected);
}

void TestSpectrum::accumulate_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("m");
    // Which source channel each target channel takes.
    QTest::addColumn<QVector<int>>("sourceOf");

    // Builds the expected source index for each target channel from a mapping function.
    auto map = [](int n, auto f) {
        QVector<int> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = f(i);
        return v;
    };
    QTest::newRow("same size") << 1024 << 1024 << map(1024, [](int i) { return i; });
    // Each of the 512 source channels feeds two adjacent target channels.
    QTest::newRow("512 into 1024") << 1024 << 512 << map(1024, [](int i) { return i / 2; });
    // Only even source channels are expected in the target; the odd ones add nothing.
    QTest::newRow("2048 into 1024") << 1024 << 2048 << map(1024, [](int i) { return 2 * i; });
    QTest::newRow("256 into 1024") << 1024 << 256 << map(1024, [](int i) { return i / 4; });
    // r = 3/4 in single precision: floor(i * 0.75).
    QTest::newRow("3 into 4") << 4 << 3 << QVector<int>{0, 0, 1, 2};
    QTest::newRow("empty target") << 0 << 512 << QVector<int>{};
    // -1 marks a target channel that receives nothing, so it keeps its own count.
    QTest::newRow("empty source") << 512 << 0 << QVector<int>(512, -1);
}

void TestSpectrum::accumulate()
{
    QFETCH(int, n);
    QFETCH(int, m);
    QFETCH(QVector<int>, sourceOf);

    // Starting the target at 1000 keeps its counts apart from the source's, which start at 1.
    const DataType mine = ramp(n, 1000);
    const DataType theirs = ramp(m, 1);
    Spectrum a(mine, 10, 20, 30, 5, 2.0f);
    Spectrum b(theirs, 1, 2, 3, 6, 9.0f);
    // The comparison exists only to call sum() once, so that a stale cache after += would show up
    // as a wrong total.
    QCOMPARE(a.sum(), a.sum()); // fill the cache before adding

    a += b;

    // Times and totals add (10+1, 20+2, 30+3). The sequence number becomes 4294967295 and the
    // target keeps its own FWHM of 2.0, not the source's 9.0.
    QCOMPARE(a.liveTime(), 11ull);
    QCOMPARE(a.clockTime(), 22ull);
    QCOMPARE(a.totalCount(), 33u);
    QCOMPARE(a.sequenceNum(), 4294967295u);
    QCOMPARE(a.fwhmCs137(), 2.0f);
    QCOMPARE(a.channels(), n);
    QCOMPARE(a.data().size(), n);
    for (int i = 0; i < n; ++i) {
        // A negative source index adds zero.
        const quint32 added = sourceOf[i] < 0 ? 0u : theirs[sourceOf[i]];
        QCOMPARE(a.data()[i], mine[i] + added);
    }
    // The sum cache was made stale by the addition.
    quint32 expected = 0;
    for (quint32 c : a.data())
        expected += c;
    // The expected sum wraps in 32 bits before it is read as an int, matching sum().
    QCOMPARE(a.sum(), static_cast<int>(expected));
}

void TestSpectrum::accumulateKeepsOwnFields()
{
    // A total of 0xFFFFFFFF plus the source's 1 gives 0x100000000; the low 32 bits read 0 until
    // another 0xFFFFFFFF brings the value to 0x1FFFFFFFF.
    Spectrum a(ramp(4), 0, 0, 0xFFFFFFFFu, 1, 1.0f);
    a.setSpectrumType(3);
    a.setDeviceInt1(11);
    a.setDeviceFloats(1, 2, 3);
    // Channels is set far from the data size of 4 to show that += keeps the target's value.
    a.setChannels(4000);
    Spectrum b(ramp(4), 0, 0, 1, 1, 5.0f);
    b.setSpectrumType(1);
    b.setDeviceInt1(99);

    a += b;
    QCOMPARE(a.spectrumType(), 3);
    QCOMPARE(a.deviceInt1(), 11);
    QCOMPARE(a.deviceFloats()[2], 3.0f);
    QCOMPARE(a.channels(), 4000);
    QCOMPARE(a.fwhmCs137(), 1.0f);
    // The total is kept in 64 bits; the accessor gives the low 32.
    QCOMPARE(a.totalCount(), 0u);
    a += Spectrum(DataType(), 0, 0, 0xFFFFFFFFu, 0, 0);
    QCOMPARE(a.totalCount(), 0xFFFFFFFFu);

    // Adding a spectrum to itself doubles every channel.
    Spectrum self(ramp(3), 1, 1, 1, 1, 0);
    // Adding a spectrum to itself gives {1,2,3} -> {2,4,6}, and live time 1 -> 2.
    self += self;
    QCOMPARE(self.data(), (DataType{2, 4, 6}));
    QCOMPARE(self.liveTime(), 2ull);
}

void TestSpectrum::accumulateDerivedValues()
{
    // Derived values add index by index without rescaling: {1,2,3,4} + {0.5,0.25} gives {1.5, 2.5,
    // 3.25, 4.25}.
    Spectrum a(DataTypeD{1.0, 2.0, 3.0, 4.0}, 0, 0, 0, 0, 0);
    Spectrum b(DataTypeD{0.5, 0.25}, 0, 0, 0, 0, 0);
    a += b;
    QCOMPARE(a.dataD(), (DataTypeD{1.5, 2.5, 3.25, 4.25}));

    // A dataD shorter than its counts takes part only where both have the index.
    Spectrum c(ramp(4), 0, 0, 0, 0, 0);
    // Only index 0 exists in both derived arrays, so the result is {2.0}, while the counts still
    // add in full.
    c.setDataD(DataTypeD{1.0});
    Spectrum d(ramp(4), 0, 0, 0, 0, 0);
    d.setDataD(DataTypeD{1.0, 1.0, 1.0, 1.0});
    c += d;
    QCOMPARE(c.dataD(), (DataTypeD{2.0}));
    QCOMPARE(c.data(), (DataType{2, 4, 6, 8}));
}

void TestSpectrum::sumWrapsAndCaches()
{
    // 0xFFFFFFFF + 2 wraps to 1, and adding 0x80000000 gives 0x80000001, which is negative as an
    // int.
    Spectrum s(DataType{0xFFFFFFFFu, 2u, 0x80000000u}, 0, 0, 0, 0, 0);
    QCOMPARE(s.sum(), static_cast<int>(0x80000001u));

    // The cache holds until a change makes it stale.
    Spectrum shared(DataType{1, 2, 3}, 0, 0, 0, 0, 0);
    QCOMPARE(shared.sum(), 6);
    // Changing channels or derived values leaves the cached sum in place; only setData recomputes
    // it (10 + 20 = 30).
    shared.setChannels(10);
    QCOMPARE(shared.sum(), 6);
    shared.setData(DataType{10, 20});
    QCOMPARE(shared.sum(), 30);
    shared.setDataD(DataTypeD{});
    QCOMPARE(shared.sum(), 30);
}

void TestSpectrum::copyAndAssign()
{
    // The source has a parent, and the checks below show neither copy construction nor assignment
    // takes it.
    QObject parent;
    Spectrum a(ramp(8), 1, 2, 3, 4, 5.0f);
    a.setSpectrumType(6);
    a.setDeviceValue(7);
    a.setDeviceInt1(8);
    a.setDeviceInt2(9);
    a.setDeviceFloat1(10.5f);
    a.setDeviceFloat2(11.5f);
    a.setDeviceInt3(12);
    a.setDeviceInt4(13);
    a.setDeviceInt5(14);
    a.setDeviceInt6(15);
    a.setDeviceInt7(16);
    a.setDeviceFloats(17, 18, 19);
    a.setChannels(1024);
    a.setParent(&parent);

    // Compares every reported field except the parent.
    auto same = [](const Spectrum& x, const Spectrum& y) {
        return x.data() == y.data() && x.dataD() == y.dataD() && x.liveTime() == y.liveTime()
               && x.clockTime() == y.clockTime() && x.totalCount() == y.totalCount()
               && x.sequenceNum() == y.sequenceNum() && x.fwhmCs137() == y.fwhmCs137()
               && x.spectrumType() == y.spectrumType() && x.deviceValue() == y.deviceValue()
               && x.deviceInt1() == y.deviceInt1() && x.deviceInt2() == y.deviceInt2()
               && x.deviceFloat1() == y.deviceFloat1() && x.deviceFloat2() == y.deviceFloat2()
               && x.deviceInt3() == y.deviceInt3() && x.deviceInt4() == y.deviceInt4()
               && x.deviceInt5() == y.deviceInt5() && x.deviceInt6() == y.deviceInt6()
               && x.deviceInt7() == y.deviceInt7() && x.deviceFloats()[0] == y.deviceFloats()[0]
               && x.deviceFloats()[1] == y.deviceFloats()[1]
               && x.deviceFloats()[2] == y.deviceFloats()[2] && x.channels() == y.channels();
    };

    Spectrum copy(a);
    QVERIFY(same(copy, a));
    QVERIFY(copy.parent() == nullptr);

    // The target starts with no data, so assignment must replace the data, not merge into it.
    Spectrum assigned(0);
    assigned = a;
    QVERIFY(same(assigned, a));
    QVERIFY(assigned.parent() == nullptr);

    // The copy detaches on write: the original keeps its counts.
    copy += copy;
    QCOMPARE(a.data(), ramp(8));

    // Self-assignment through a reference leaves the counts intact; `same` is false only because
    // the copy was doubled above.
    Spectrum& self = a;
    a = self;
    QVERIFY(same(a, copy) == false);
    QCOMPARE(a.data(), ramp(8));
}

void TestSpectrum::clear()
{
    Spectrum s(ramp(4), 1, 2, 3, 4, 5.0f);
    s.setDeviceValue(6);
    s.setDeviceInt1(1);
    s.setDeviceInt5(5);
    s.setDeviceInt6(6);
    s.setDeviceInt7(7);
    s.setDeviceFloats(1, 2, 3);
    s.setChannels(77);
    // Clear zeroes the counts and derived values but keeps their length of 4. It resets the times,
    // total, type (-1), the sequence (4294967295) and the sum, and leaves the fields checked after
    // it alone.
    s.clear();
    QCOMPARE(s.data(), DataType(4, 0u));
    QCOMPARE(s.dataD(), DataTypeD(4, 0.0));
    QCOMPARE(s.liveTime(), 0ull);
    QCOMPARE(s.totalCount(), 0u);
    QCOMPARE(s.sequenceNum(), 4294967295u);
    QCOMPARE(s.spectrumType(), -1);
    QCOMPARE(s.deviceInt1(), 0);
    QCOMPARE(s.deviceInt7(), 0);
    QCOMPARE(s.sum(), 0);
    // These survive a clear.
    QCOMPARE(s.deviceValue(), 6u);
    QCOMPARE(s.deviceInt5(), 5);
    QCOMPARE(s.deviceInt6(), 6);
    QCOMPARE(s.deviceFloats()[1], 2.0f);
    QCOMPARE(s.channels(), 77);
}

void TestSpectrum::m22TakesTotals()
{
    // The last three arguments are total1, total2 and adcNum. Under += they take the source's
    // values (11, 21, 31) rather than add, while live time and counts still add (512 + 512 =
    // 1024).
    M22Spectrum a(ramp(512), 1, 2, 3, 4, 10, 20, 30);
    M22Spectrum b(ramp(512), 1, 2, 3, 4, 11, 21, 31);
    a += b;
    QCOMPARE(a.total1(), 11u);
    QCOMPARE(a.total2(), 21u);
    QCOMPARE(a.adcNum(), 31u);
    QCOMPARE(a.liveTime(), 2ull);
    QCOMPARE(a.data()[511], 1024u);
    QCOMPARE(a.fwhmCs137(), 0.0f);

    // A plain spectrum has none of the three: they stay.
    a += Spectrum(ramp(512), 0, 0, 0, 0, 0);
    QCOMPARE(a.total1(), 11u);
    QCOMPARE(a.adcNum(), 31u);

    // Through the base reference the override still runs.
    Spectrum& base = a;
    // The family override runs even through a base reference: total2 becomes 2, and adc_num reads
    // 3 by name.
    base += M22Spectrum(ramp(512), 0, 0, 0, 0, 1, 2, 3);
    QCOMPARE(a.total2(), 2u);
    QCOMPARE(a.property("adc_num").toUInt(), 3u);

    // A copy keeps total1 of 1 and still reports the M22Spectrum class name.
    M22Spectrum copy(a);
    QCOMPARE(copy.total1(), 1u);
    QCOMPARE(copy.metaObject()->className(), "M22Spectrum");
}

void TestSpectrum::m26Type_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("expected");
    // Stabilization replaces the target's type only when that type is exactly "Second", matched
    // case-sensitively; in every other row the target keeps its own type.
    QTest::newRow("Second + Stabilization") << "Second" << "Stabilization" << "Stabilization";
    QTest::newRow("Stabilization + Second") << "Stabilization" << "Second" << "Stabilization";
    QTest::newRow("Second + Second") << "Second" << "Second" << "Second";
    QTest::newRow("other + Stabilization") << "Other" << "Stabilization" << "Other";
    QTest::newRow("second (case) + Stabilization") << "second" << "Stabilization" << "second";
}

void TestSpectrum::m26Type()
{
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(QString, expected);
    M26Spectrum a(ramp(16), 1, 1, 1, 1, 0, 0, mine);
    M26Spectrum b(ramp(16), 1, 1, 1, 1, 0, 0, theirs);
    a += b;
    QCOMPARE(a.type(), expected);
}

void TestSpectrum::m26PileupAdds()
{
    M26Spectrum a(ramp(16), 1, 1, 1, 1, 0, 5, "Second");
    a += M26Spectrum(ramp(16), 1, 1, 1, 1, 0, 7, "Second");
    // Pileup adds (5 + 7 = 12); a plain Spectrum source changes neither the pileup nor the type.
    QCOMPARE(a.pileup(), 12u);
    a += Spectrum(ramp(16), 0, 0, 0, 0, 0);
    QCOMPARE(a.pileup(), 12u);
    QCOMPARE(a.type(), QStringLiteral("Second"));
}

void TestSpectrum::payloadMetatype()
{
    // Text signatures name the payload "std::tr1::shared_ptr<Spectrum>"; the
    // metatype must carry exactly that name.
    const QMetaType type = QMetaType::fromType<std::tr1::shared_ptr<Spectrum>>();
    // The registered metatype name must match the text form used in signatures, letter for letter.
    QCOMPARE(QByteArray(type.name()), QByteArray("std::tr1::shared_ptr<Spectrum>"));
    std::tr1::shared_ptr<Spectrum> s(new Spectrum(ramp(3), 0, 0, 0, 0, 0));
    const QVariant v = QVariant::fromValue(s);
    QCOMPARE(QByteArray(v.typeName()), QByteArray("std::tr1::shared_ptr<Spectrum>"));
    QCOMPARE(v.value<std::tr1::shared_ptr<Spectrum>>().get(), s.get());
    // The variant holds a second owner of the same object, so the count is 2.
    QCOMPARE(s.use_count(), 2L);
}

QTEST_GUILESS_MAIN(TestSpectrum)
#include "tst_spectrum.moc"
