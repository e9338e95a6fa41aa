// M36Protocol and M56Protocol without a device: their records, the message routing from a
// frame through the family's handler and receiveData to a signal (one table for both
// families), the spectrum builders, the dispatch of odd payloads, and every command
// method's request bytes through the transaction seam, sent alike by both classes,
// including the stored-data read under the family's rules.
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "devlink/device.h"
#include "device/MXXDevice.h"
#include "protocols/M52Protocol.h"
#include "protocols/M56Protocol.h"
#include "support/scripted_transact.h"
#include "support_qt/posted_events.h"
#include "support_qt/spectrometer_requests.h"

namespace {

using Bytes = spectrometer_test::Bytes;
using support::ScriptedAnswer;
using support::ScriptedTransact;

using spectrometer_test::cat;
using spectrometer_test::hex;
using spectrometer_test::text;
using spectrometer_test::zeros;

// The caller must already have sized b to hold sizeof(T) bytes at off, as spectrumMessage and
// namedSpectrum do; put never grows the vector, and the bytes go in little-endian as the devices
// send them.
template <wire::WireValue T>
void put(Bytes& b, std::size_t off, T v)
{
    wire::writeLE<T>(b.data() + off, v);
}

// A spectrum message: code, `announced` channels of which `held` (value i + 1) arrive.
Bytes spectrumMessage(quint16 code, quint32 announced, quint32 held)
{
    // The 126-byte header is followed by one u32 per channel actually present. For example, held 4
    // gives 126 + 16 = 142 bytes whatever `announced` says, which lets the builders' tests check
    // that the count is cut to the payload.
    Bytes p(126 + 4 * std::size_t(held), 0);
    put<quint16>(p, 0, code);
    // The announced count is written independently of held, so a row can claim 1024 or 0x80000000
    // channels while carrying only two or five.
    put<quint32>(p, 2, announced);
    // Channel i holds i + 1 rather than i, so that no real channel reads 0 and a zero left by a
    // short copy cannot pass for data.
    for (quint32 i = 0; i < held; ++i)
        put<quint32>(p, 126 + 4 * std::size_t(i), i + 1);
    return p;
}

// One frame through the handler a protocol class registers for its id, as the link library
// delivers it; what the handler posted (nothing handled when no handler takes the id).
struct Posted {
    // True only when the handler posted exactly one item; no post and several posts both count as
    // not handled.
    bool handled = false;
    QVariant data;
    // The kind tag posted with the data; routing expects the family's device type, 15 for M36 and
    // 21 for M56.
    int kind = 0;
};

// Looks up the id in P's static handler table and runs the handler it finds. A default Posted is
// returned when the table has no entry, and no device is made in that case.
template <class P>
Posted deliver(int message, const Bytes& payload)
{
    Posted out;
    const FrameHandler handler = handlerFor(P::messageHandlers(), message);
    if (!handler)
        return out;
    // The throwaway device is only the target of the handler's posts; PostedEvents collects what
    // is posted to it in data and kinds instead of leaving it to an event loop.
    MXXDevice device;
    PostedEvents posted(device);
    posted.deliver(handler, message, payload);
    out.handled = posted.data.size() == 1;
    if (out.handled) {
        out.data = posted.data.at(0);
        out.kind = posted.kinds.at(0);
    }
    return out;
}

// The signal a protocol emitted for one payload ("" when none), and what it carried.
struct Emitted {
    bool result = false;
    QByteArray signal;
    QVariant argument;
};

// Spies on every signal the concrete class declares, starting at methodOffset so that Protocol's
// own signals such as bindStateChanged are left out. It then calls receiveData and joins the names
// of all signals that fired with "+", so a payload that wrongly fired two signals yields "a+b" and
// fails the comparison.
Emitted receive(Protocol& protocol, QVariant data)
{
    const QMetaObject* mo = protocol.metaObject();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        spies.emplace_back(new QSignalSpy(&protocol, mo->method(i)));
    Emitted e;
    e.result = protocol.receiveData(data);
    // spies[i] matches method methodOffset + i because the spies were made in that order; argument
    // keeps the first emission of the last signal that fired.
    for (std::size_t i = 0; i < spies.size(); ++i) {
        if (spies[i]->count() == 0)
            continue;
        e.signal += (e.signal.isEmpty() ? "" : "+") + mo->method(mo->methodOffset() + int(i)).name();
        e.argument = spies[i]->at(0).at(0);
    }
    return e;
}

// Runs a check on a fresh protocol of the family a test row names.
void forFamily(int family, const std::function<void(Protocol&)>& check)
{
    // Each call builds a fresh, unbound protocol on the stack that lives only while the check
    // runs, so no state carries over between checks or rows.
    if (family == 36) {
        M36Protocol p;
        check(p);
    } else {
        M56Protocol p;
        check(p);
    }
}

// Both protocol classes expose the same M36Commands interface. Callers pass only protocols made by
// forFamily, so one of the two casts matches.
M36Commands& commandsOf(Protocol& p)
{
    if (auto* m36 = qobject_cast<M36Protocol*>(&p))
        return *m36;
    return *qobject_cast<M56Protocol*>(&p);
}

} // namespace

// Needed so that Bytes can be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Bytes)

class TestM36Protocol : public QObject
{
    Q_OBJECT

private slots:
    void recordsOfBothFamilies();
    void handlerTables();
    void routing_data();
    void routing();
    void recordCopyStaysInsideThePayload_data();
    void recordCopyStaysInsideThePayload();
    void spectrumBuilders_data();
    void spectrumBuilders();
    void oddPayloads_data();
    void oddPayloads();
    void typesSignalsAndBinding_data();
    void typesSignalsAndBinding();
    void commandRequests_data();
    void commandRequests();
    void resultsAndOutValues();
    void namedSpectrum();
    void readFileRules_data();
    void readFileRules();
};

// Each pair compares a record's sizeof with the byte count the device sends; the M36 and M56
// records of one kind must match each other as well.
void TestM36Protocol::recordsOfBothFamilies()
{
    // The sizes the devices send; the two families' records are alike in size.
    const std::pair<std::size_t, std::size_t> sizes[] = {
        {sizeof(M36_total_data), 62},           {sizeof(M56_total_data), 62},
        {sizeof(M36_pulse_data), 8220},         {sizeof(M56_pulse_data), 8220},
        {sizeof(M36_status_data), 200},         {sizeof(M56_status_data), 200},
        {sizeof(M36_identify_results), 1383},   {sizeof(M56_identify_results), 1383},
        {sizeof(M36_progress_indication), 20},  {sizeof(M56_progress_indication), 20},
        {sizeof(M36_connman_data), 638},        {sizeof(M56_connman_data), 638},
        {sizeof(M36_assay_results), 676},       {sizeof(M56_assay_results), 676},
    };
    // A failing pair reports both sizes, so a changed record layout shows which record moved.
    for (const auto& [size, expected] : sizes)
        QCOMPARE(size, expected);
    // Same sizes, but one family's payload never passes for the other's.
    QVERIFY(QMetaType::fromType<std::tr1::shared_ptr<M36_total_data>>()
            != QMetaType::fromType<std::tr1::shared_ptr<M56_total_data>>());
}

// The tables are compared entry by entry, so both the ids and their order of registration are
// fixed. The M56 table is the M36 one plus 10017, and every entry must carry a non-null handler.
void TestM36Protocol::handlerTables()
{
    const int m36[] = {10002, 10005, 10006, 10007, 10012, 10013, 10014, 10009, 10015};
    const int m56[] = {10002, 10005, 10006, 10007, 10012, 10013, 10014, 10009, 10015, 10017};
    const auto h36 = M36Protocol::messageHandlers();
    const auto h56 = M56Protocol::messageHandlers();
    // Comparing the sizes first keeps the indexed loops below inside both arrays.
    QCOMPARE(h36.size(), std::size(m36));
    QCOMPARE(h56.size(), std::size(m56));
    for (std::size_t i = 0; i < h36.size(); ++i) {
        QCOMPARE(h36[i].messageId, m36[i]);
        QVERIFY(h36[i].handler);
    }
    for (std::size_t i = 0; i < h56.size(); ++i) {
        QCOMPARE(h56[i].messageId, m56[i]);
        QVERIFY(h56[i].handler);
    }
}

// One frame through the family's handler and receiveData: the signal it reaches.
void TestM36Protocol::routing_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("message");
    QTest::addColumn<Bytes>("payload");
    QTest::addColumn<bool>("handled"); // a handler took the id and posted
    QTest::addColumn<QByteArray>("signal");

    // A little-endian u32 of 5; routing expects csStabResultsData to carry exactly this 5 as its
    // argument.
    const Bytes tag5 = hex("05000000");
    for (int family : {36, 56}) {
        const QByteArray f = QByteArray::number(family);
        // Prefixes every row's name with the family and fills the family column, so each message
        // row below exists once for M36 and once for M56.
        auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%d %s", family, name) << family; };
        // Each payload length equals the record size checked in recordsOfBothFamilies, for example
        // 62 bytes for totals and 8220 for pulses.
        row("10005 totals") << 10005 << Bytes(62, 1) << true << QByteArray("totalData");
        row("10006 pulses") << 10006 << Bytes(8220, 1) << true << QByteArray("pulseData");
        row("10007 status") << 10007 << Bytes(200, 1) << true << QByteArray("statusData");
        row("10012 progress") << 10012 << Bytes(20, 1) << true << QByteArray("progressData");
        row("10013 connman record") << 10013 << Bytes(638, 1) << true << QByteArray("connmanData");
        row("10014 assay") << 10014 << Bytes(676, 1) << true << QByteArray("assayResultsData");
        row("10009 identify") << 10009 << Bytes(1383, 1) << true << QByteArray("identifyResultsData");
        row("10015 cs stab tag") << 10015 << tag5 << true << QByteArray("csStabResultsData");
        // On message 10002 the code in the payload's first u16 chooses the signal: 1 to 6 each
        // reach their own spectrum signal, each with 4 channels announced and held.
        row("10002 code 1") << 10002 << spectrumMessage(1, 4, 4) << true << QByteArray("spectrumData");
        row("10002 code 2") << 10002 << spectrumMessage(2, 4, 4) << true << QByteArray("csStabSpectrumData");
        row("10002 code 3") << 10002 << spectrumMessage(3, 4, 4) << true << QByteArray("assaySpectrumData");
        row("10002 code 4") << 10002 << spectrumMessage(4, 4, 4) << true << QByteArray("accumulatedSpectrumData");
        row("10002 code 5") << 10002 << spectrumMessage(5, 4, 4) << true << QByteArray("bgCalibSpectrumData");
        row("10002 code 6") << 10002 << spectrumMessage(6, 4, 4) << true << QByteArray("identSpectrumData");
        // Codes 7 and 0 are still posted by the handler (handled true), but receiveData emits no
        // signal for them, so the expected signal is empty.
        row("10002 code 7: no signal") << 10002 << spectrumMessage(7, 4, 4) << true << QByteArray();
        row("10002 code 0: no signal") << 10002 << spectrumMessage(0, 4, 4) << true << QByteArray();
        // Ids missing from the family's table: deliver finds no handler and posts nothing.
        for (int unhandled : {10001, 10003, 10004, 10008, 10010, 10011, 10016, 10018})
            QTest::addRow("%d %d not registered", family, unhandled) << family
                << unhandled << tag5 << false << QByteArray();
    }
    // 10017 is registered only for M56, so the M36 row expects no handler at all.
    QTest::newRow("36 10017 not registered") << 36 << 10017 << spectrumMessage(7, 4, 4) << false
                                             << QByteArray();
    // Code 7 means nothing on 10002, but on M56's 10017 it is an assay spectrum; other codes on
    // 10017 follow the 10002 mapping, and 8 reaches no signal.
    QTest::newRow("56 10017 code 7 is an assay spectrum")
        << 56 << 10017 << spectrumMessage(7, 4, 4) << true << QByteArray("assaySpectrumData");
    QTest::newRow("56 10017 code 1") << 56 << 10017 << spectrumMessage(1, 4, 4) << true
                                     << QByteArray("spectrumData");
    QTest::newRow("56 10017 code 6") << 56 << 10017 << spectrumMessage(6, 4, 4) << true
                                     << QByteArray("identSpectrumData");
    QTest::newRow("56 10017 code 8: no signal") << 56 << 10017 << spectrumMessage(8, 4, 4) << true
                                                << QByteArray();
}

void TestM36Protocol::routing()
{
    QFETCH(int, family);
    QFETCH(int, message);
    QFETCH(Bytes, payload);
    QFETCH(bool, handled);
    QFETCH(QByteArray, signal);

    const Posted posted = family == 36 ? deliver<M36Protocol>(message, payload)
                                       : deliver<M56Protocol>(message, payload);
    // When no handler took the id, nothing was posted and there is nothing to feed to receiveData,
    // so the row ends here.
    QCOMPARE(posted.handled, handled);
    if (!handled)
        return;
    QCOMPARE(posted.kind, family == 36 ? 15 : 21);
    // The posted value goes to a fresh protocol of the same family. receiveData must return true
    // even for rows that expect no signal, such as codes 0 and 7 on 10002.
    forFamily(family, [&](Protocol& p) {
        const Emitted e = receive(p, posted.data);
        QVERIFY(e.result);
        QCOMPARE(e.signal, signal);
        // Only the cs stab result carries a plain number; the other signals carry shared pointers,
        // which the rows do not inspect.
        if (signal == "csStabResultsData")
            QCOMPARE(e.argument.toInt(), 5);
    });
}

// A record takes at most its payload, the rest zero, and never more than its own size.
void TestM36Protocol::recordCopyStaysInsideThePayload_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("length");
    for (int family : {36, 56}) {
        const QByteArray f = QByteArray::number(family);
        // The lengths straddle the 200-byte status record: nothing, a short prefix, exactly the
        // record, and 100 bytes too many.
        QTest::addRow("%d empty", family) << family << 0;
        QTest::addRow("%d short", family) << family << 20;
        QTest::addRow("%d exact", family) << family << 200;
        QTest::addRow("%d longer", family) << family << 300;
    }
}

void TestM36Protocol::recordCopyStaysInsideThePayload()
{
    QFETCH(int, family);
    QFETCH(int, length);
    // Byte i holds i + 1, so copied bytes can be told from the zero fill. For length 20 the record
    // must read 1..20 and then 180 zeros, and for 300 only the first 200 bytes may be copied.
    Bytes payload(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i + 1);
    const Posted posted = family == 36 ? deliver<M36Protocol>(10007, payload)
                                       : deliver<M56Protocol>(10007, payload);
    QVERIFY(posted.handled);
    const unsigned char* bytes =
        family == 36 ? posted.data.value<std::tr1::shared_ptr<M36_status_data>>()->bytes
                     : posted.data.value<std::tr1::shared_ptr<M56_status_data>>()->bytes;
    // Only the record's own 200 bytes are examined; at length 300 the extra 100 bytes must simply
    // not have been copied anywhere.
    for (int i = 0; i < 200; ++i)
        QCOMPARE(int(bytes[i]), i < length ? (i + 1) & 0xFF : 0);
}

void TestM36Protocol::spectrumBuilders_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("message");
    QTest::addColumn<quint32>("announced");
    QTest::addColumn<quint32>("held");
    QTest::addColumn<float>("fwhm");
    QTest::addColumn<bool>("floatsKept"); // the three floats at byte 32 reach deviceFloats
    // The same raw FWHM of 250 is divided by 100 for M36, giving 2.5, and kept as 250.0 for M56.
    // Only M56 copies the three floats at byte 32 into deviceFloats.
    QTest::newRow("36 FWHM in hundredths") << 36 << 10002 << 3u << 3u << 2.5f << false;
    QTest::newRow("56 FWHM as sent") << 56 << 10002 << 3u << 3u << 250.0f << true;
    QTest::newRow("56 on-the-fly alike") << 56 << 10017 << 3u << 3u << 250.0f << true;
    // The count is unsigned and cut to what the payload holds.
    QTest::newRow("36 count with the top bit set") << 36 << 10002 << 0x80000000u << 5u << 2.5f << false;
    // 1024 announced but 2 held yields 2 channels: the count is capped at what the payload holds.
    QTest::newRow("56 count above the payload") << 56 << 10002 << 1024u << 2u << 250.0f << true;
    QTest::newRow("36 no channels") << 36 << 10002 << 0u << 0u << 2.5f << false;
}

void TestM36Protocol::spectrumBuilders()
{
    QFETCH(int, family);
    QFETCH(int, message);
    QFETCH(quint32, announced);
    QFETCH(quint32, held);
    QFETCH(float, fwhm);
    QFETCH(bool, floatsKept);

    Bytes p = spectrumMessage(1, announced, held);
    // The raw FWHM at byte 6; spectrumBuilders_data gives the value each family must turn it into.
    put<quint16>(p, 6, 250);
    put<quint16>(p, 8, 41);
    put<float>(p, 14, 1.5f);
    // The int at 20 must come out as deviceInt2 and the one at 24 as deviceInt1, so the values 20
    // and 24 make the swap visible.
    put<quint32>(p, 20, 20);
    put<quint32>(p, 24, 24);
    put<float>(p, 28, 2.5f);
    put<float>(p, 32, 0.25f);
    put<float>(p, 36, -0.5f);
    put<float>(p, 40, 0.75f);
    put<quint32>(p, 104, 104);
    // Clock time and live time are u64 values at 108 and 116; together with the u16 count at 124
    // they fill the header to exactly 126 bytes, so even the no-channels row's payload holds every
    // field.
    put<quint64>(p, 108, 1000);
    put<quint64>(p, 116, 990);
    // 0xFFFF must read as 65535, which shows the total count is unsigned.
    put<quint16>(p, 124, 0xFFFF);
    const Posted posted = family == 36 ? deliver<M36Protocol>(message, p)
                                       : deliver<M56Protocol>(message, p);
    const auto s = posted.data.value<std::tr1::shared_ptr<Spectrum>>();
    QVERIFY(s);
    QCOMPARE(s->fwhmCs137(), fwhm);
    // The two header floats the other way round from M52's.
    QCOMPARE(s->deviceFloat1(), 1.5f);
    QCOMPARE(s->deviceFloat2(), 2.5f);
    QCOMPARE(s->deviceInt1(), 24);
    QCOMPARE(s->deviceInt2(), 20);
    QCOMPARE(s->deviceInt7(), 104);
    QCOMPARE(s->sequenceNum(), 41u);
    QCOMPARE(s->clockTime(), 1000ull);
    QCOMPARE(s->liveTime(), 990ull);
    QCOMPARE(s->totalCount(), 65535u);
    QCOMPARE(s->spectrumType(), 1);
    // A freshly built Spectrum supplies the default deviceFloats that an M36 spectrum must keep,
    // since M36 does not copy the floats at byte 32.
    const Spectrum fresh(DataType(), 0, 0, 0, 0, 0.0f);
    const float* expected = fresh.deviceFloats();
    const float kept[] = {0.25f, -0.5f, 0.75f};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(s->deviceFloats()[i], floatsKept ? kept[i] : expected[i]);
    // The channel count is the smaller of announced and held, for example min(1024, 2) = 2, and 0
    // when nothing was announced.
    QCOMPARE(quint32(s->size()), qMin(announced, held));
    for (quint32 i = 0; i < qMin(announced, held); ++i)
        QCOMPARE(s->data().at(int(i)), i + 1);
}

// What receiveData does with payloads that are not plainly the family's.
void TestM36Protocol::oddPayloads_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QVariant>("payload");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("signal");

    // receiveData takes a name-and-value pair as a QStringList wrapped in a QVariant.
    auto list = [](QStringList l) { return QVariant::fromValue(l); };
    for (int family : {36, 56}) {
        const QByteArray f = QByteArray::number(family);
        // The name matches regardless of case.
        QTest::addRow("%d CS_STAB_RESULTS in capitals", family)
            << family << list({"CS_STAB_RESULTS", "5"}) << true << QByteArray("csStabResultsData");
        // The value "5x" does not parse as a number and reads as 0, yet the signal still fires,
        // with 0 as its argument.
        QTest::addRow("%d number with a letter reads 0", family)
            << family << list({"cs_stab_results", "5x"}) << true << QByteArray("csStabResultsData");
        // A list with a name that has no signal, or with a single element, is still accepted
        // (true) but emits nothing.
        QTest::addRow("%d alarms: no signal", family) << family << list({"alarms", "5"}) << true << QByteArray();
        QTest::addRow("%d one text", family) << family << list({"cs_stab_results"}) << true << QByteArray();
        // A record of another family, an empty variant or a bare QString is refused with false and
        // emits nothing.
        QTest::addRow("%d M52 record", family)
            << family << QVariant::fromValue(std::tr1::shared_ptr<M52_total_data>(new M52_total_data))
            << false << QByteArray();
        QTest::addRow("%d empty", family) << family << QVariant() << false << QByteArray();
        QTest::addRow("%d a plain text", family) << family << QVariant(QString("cs_stab_results")) << false
                                           << QByteArray();
    }
    // The M36 and M56 records share sizes, but each protocol refuses the other family's records.
    QTest::newRow("36 takes no M56 record")
        << 36 << QVariant::fromValue(std::tr1::shared_ptr<M56_total_data>(new M56_total_data)) << false
        << QByteArray();
    QTest::newRow("56 takes no M36 record")
        << 56 << QVariant::fromValue(std::tr1::shared_ptr<M36_status_data>(new M36_status_data)) << false
        << QByteArray();
}

void TestM36Protocol::oddPayloads()
{
    QFETCH(int, family);
    QFETCH(QVariant, payload);
    QFETCH(bool, result);
    QFETCH(QByteArray, signal);
    forFamily(family, [&](Protocol& p) {
        const Emitted e = receive(p, payload);
        QCOMPARE(e.result, result);
        QCOMPARE(e.signal, signal);
        if (!signal.isEmpty())
            QCOMPARE(e.argument.toInt(), payload.toStringList().at(1) == "5" ? 5 : 0);
    });
}

void TestM36Protocol::typesSignalsAndBinding_data()
{
    QTest::addColumn<int>("family");
    QTest::newRow("M36") << 36;
    QTest::newRow("M56") << 56;
}

void TestM36Protocol::typesSignalsAndBinding()
{
    QFETCH(int, family);
    // "M36" or "M56", used to build both the class name and the registered type names checked
    // below.
    const QByteArray f = "M" + QByteArray::number(family);
    forFamily(family, [&](Protocol& p) {
        QCOMPARE(p.type(), family == 36 ? 15 : 21);
        const QMetaObject* mo = p.metaObject();
        QCOMPARE(QByteArray(mo->className()), f + "Protocol");
        QCOMPARE(mo->superClass(), &Protocol::staticMetaObject);
        // Exactly 14 signals of its own, from spectrumData first to csStabResultsData last;
        // receive and messagesOfOtherFamiliesReachNothing count signals over this range.
        QCOMPARE(mo->methodCount() - mo->methodOffset(), 14);
        QCOMPARE(mo->method(mo->methodOffset()).name(), QByteArray("spectrumData"));
        QCOMPARE(mo->method(mo->methodOffset() + 13).name(), QByteArray("csStabResultsData"));
        // Each record signal must take the family's own shared-pointer type, for example
        // std::tr1::shared_ptr<M56_total_data> for M56.
        for (const char* record : {"total_data", "status_data", "connman_data", "assay_results"}) {
            const QByteArray name = "(std::tr1::shared_ptr<" + f + "_" + record + ">)";
            bool found = false;
            for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
                found = found || mo->method(i).methodSignature().endsWith(name);
            QVERIFY2(found, name.constData());
        }
        // The registered names, the status record also under its shorter one.
        for (const char* name : {"spectrum_data", "pulse_data", "progress_indication",
                                 "connman_data", "assay_results", "identify_results",
                                 "message_event"})
            QVERIFY(QMetaType::fromName("std::tr1::shared_ptr<" + f + "_" + name + ">").isValid());
        // The shorter "_status" name must resolve to the very same metatype as the full status
        // record type.
        const QMetaType status = QMetaType::fromName("std::tr1::shared_ptr<" + f + "_status>");
        QCOMPARE(status, family == 36 ? QMetaType::fromType<std::tr1::shared_ptr<M36_status_data>>()
                                      : QMetaType::fromType<std::tr1::shared_ptr<M56_status_data>>());
        if (family == 56)
            QVERIFY(QMetaType::fromName("std::tr1::shared_ptr<M56_expanded_spectrum_data>").isValid());

        // bind and then unbind must emit bindStateChanged once each, hence the count of 2 below;
        // after unbind the handle reads -1.
        QSignalSpy bound(&p, &Protocol::bindStateChanged);
        p.bind(7777, nullptr); // not an open connection: the registrations have no effect
        QVERIFY(p.isBound());
        QCOMPARE(p.type(), family == 36 ? 15 : 21);
        p.unbind();
        QCOMPARE(p.handle(), -1);
        QCOMPARE(bound.count(), 2);
    });
}

namespace {

// The command methods of both families with the frame they must send (the layouts of 8320,
// 8350 and 8353 are the family's own).
template <class P>
const std::vector<spectrometer_test::MethodCase<P>>& methodCases()
{
    // Built once for each class, and the M36 and M56 instantiations hold identical expected bytes.
    // Worked values: write8211(-2) gives FEFFFFFF; write8320 puts its text at byte 28 (4 + 8 + 16)
    // in 284 bytes; 0x12345 is cut to 16 bits as 4523; 0x10002 and 0x10203 keep their low u16 as
    // 0200 and 0302; 300 characters fill 255 bytes; 254 'y' plus é in UTF-8 (C3 A9) is cut after
    // C3.
    static const std::vector<spectrometer_test::MethodCase<P>> cases = {
        {"setDataMask 0xFFFF", [](P& p) { return p.setDataMask(0xFFFF); }, 8016,
         hex("FF FF 00 00 00 00 00 00")},
        {"setDataRecording 1", [](P& p) { return p.setDataRecording(1); }, 8311, hex("01000000")},
        {"restart", [](P& p) { return p.restart(); }, 8021, {}},
        {"exec8520", [](P& p) { return p.exec8520(); }, 8520, {}},
        {"write8211", [](P& p) { return p.write8211(-2); }, 8211, hex("FEFFFFFF")},
        {"write8309", [](P& p) { return p.write8309(9); }, 8309, hex("09000000")},
        {"write8320 empty text", [](P& p) { return p.write8320(5, QString()); }, 8320,
         cat({zeros(4), hex("FFFFFFFF 05000000"), zeros(272)})},
        {"write8320 text at 28", [](P& p) { return p.write8320(-1, "ab"); }, 8320,
         cat({zeros(4), hex("FFFFFFFF FFFFFFFF"), zeros(16), text("ab"), zeros(254)})},
        {"write8437", [](P& p) { return p.write8437("ab", "cd"); }, 8437,
         cat({text("cd"), zeros(18), text("ab"), zeros(30)})},
        {"query8353", [](P& p) { return p.query8353("N1", 1, 3, nullptr, nullptr); }, 8353,
         cat({hex("0100"), text("N1"), zeros(14), hex("0000 0300")})},
        {"query8353 cuts to 16 bits",
         [](P& p) { return p.query8353(QString(), 0x12345, -1, nullptr, nullptr); }, 8353,
         cat({hex("4523"), zeros(18), hex("FFFF")})},
        {"write8350", [](P& p) { return p.write8350("Cs137", 0x10002, nullptr); }, 8350,
         cat({hex("0200"), text("Cs137"), zeros(11), zeros(4)})},
        {"write8312", [](P& p) { return p.write8312(1, 2, 3, 4); }, 8312,
         hex("01000000 02000000 0300 0400")},
        {"write8420", [](P& p) { return p.write8420(7, -1); }, 8420, hex("07000000 FFFFFFFF")},
        {"write8570", [](P& p) { return p.write8570(0x10203); }, 8570, cat({hex("0302"), zeros(64)})},
        {"write8427", [](P& p) { return p.write8427("t", 0x0102); }, 8427,
         cat({hex("0201"), text("t"), zeros(254)})},
        {"write8435", [](P& p) { return p.write8435("a", "b", "c", "d", "e"); }, 8435,
         cat({text("a"), zeros(63), text("b"), zeros(15), text("c"), zeros(19), text("d"),
              zeros(19), text("e"), zeros(19)})},
        {"write8429 300 characters", [](P& p) { return p.write8429(QString(300, QLatin1Char('x'))); },
         8429, Bytes(255, 'x')},
        {"write8510 empty", [](P& p) { return p.write8510(QString()); }, 8510, zeros(255)},
        {"write8432 utf-8 cut at the field",
         [](P& p) { return p.write8432(QString(254, QLatin1Char('y')) + QChar(0xE9)); }, 8432,
         cat({Bytes(254, 'y'), hex("C3")})},
        {"query8346", [](P& p) { return p.query8346("q", nullptr, nullptr); }, 8346,
         cat({text("q"), zeros(15)})},
        {"query8425", [](P& p) { return p.query8425("n", nullptr); }, 8425,
         cat({text("n"), zeros(254)})},
        {"query8480 index second", [](P& p) { return p.query8480(nullptr, 9); }, 8480,
         hex("09000000")},
        {"query8530", [](P& p) { return p.query8530(3, nullptr); }, 8530, hex("03000000")},
    };
    // commandRequests_data takes the names and the count only from the M36 list, and a row's index
    // then picks a case from either list, so the two lists must stay in the same order.
    return cases;
}

} // namespace

void TestM36Protocol::commandRequests_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("index");
    // Each case becomes one row per family, carrying its index rather than the case itself.
    for (int family : {36, 56})
        for (std::size_t i = 0; i < methodCases<M36Protocol>().size(); ++i)
            QTest::addRow("%d %s", family, methodCases<M36Protocol>()[i].name) << family << int(i);
}

// Each method sends exactly its frame with the reply wait and is true only on result 0;
// an M56 protocol sends what an M36 one does.
void TestM36Protocol::commandRequests()
{
    QFETCH(int, family);
    QFETCH(int, index);
    if (family == 36)
        spectrometer_test::checkMethodCase(methodCases<M36Protocol>()[std::size_t(index)]);
    else
        spectrometer_test::checkMethodCase(methodCases<M56Protocol>()[std::size_t(index)]);
}

void TestM36Protocol::resultsAndOutValues()
{
    for (int family : {36, 56}) {
        forFamily(family, [&](Protocol& p) {
            M36Commands& c = commandsOf(p);
            // A handle of 3 counts as bound; the ScriptedTransact seams in the blocks below answer
            // the requests in the order they are sent.
            p.bind(3, nullptr);
            {
                // Only result 0 is success: refusal, silence and a failed send are all false,
                // write8320 included.
                ScriptedTransact seam;
                ScriptedAnswer unsent;
                // Result -1 stands for a send that failed, as distinct from a refusal or a
                // time-out.
                unsent.result = -1;
                // The four answers are used in order by the four calls below, one each.
                seam.answers = {support::scriptedRefused(), support::scriptedTimeout(), unsent,
                                support::scriptedRefused()};
                QVERIFY(!c.write8320(1, "x"));
                QVERIFY(!c.exec8455());
                QVERIFY(!c.setDataMask(0xFFFF));
                quint32 status = 0;
                QVERIFY(!c.write8350("n", 1, &status));
                // Every call sent its one frame even though all four failed.
                QCOMPARE(seam.sent.size(), std::size_t(4));
            }
            {
                // read8015 hands out the reply's first u32, 0 when no reply came.
                ScriptedTransact seam;
                ScriptedAnswer value;
                // Only the first u32 of the reply is handed out: FFFF0000 gives 0xFFFF, and the
                // second word is ignored.
                value.reply = hex("FFFF0000 01020304");
                seam.answers = {support::scriptedTimeout(), value};
                // The 77 must be overwritten with 0 when the first request times out.
                int v = 77;
                QVERIFY(!c.read8015(&v));
                QCOMPARE(v, 0);
                QVERIFY(c.read8015(&v));
                QCOMPARE(v, 0xFFFF);
            }
            {
                // The status byte of a refusal reaches the caller.
                ScriptedTransact seam;
                ScriptedAnswer refused;
                refused.status = 4;
                seam.answers = {refused};
                quint32 status = 0;
                QVERIFY(!c.read8345(nullptr, &status));
                QCOMPARE(status, 4u);
            }
            p.unbind();
            // After unbind the handle is -1 and the call fails.
            QVERIFY(!c.exec8210()); // handle -1: the link library refuses
        });
    }
}

void TestM36Protocol::namedSpectrum()
{
    // The caller's record: count at 0, times at 106, channels from 124.
    Bytes record(124 + 4 * 3, 0);
    put<quint32>(record, 0, 3);
    // The record's times at 106 and 114 must appear at request bytes 156 and 164. The channels
    // move from 124 to 174, a shift of 50 that matches the count moving from 0 to 50.
    put<quint64>(record, 106, 0x1122334455667788ull);
    put<quint64>(record, 114, 9);
    put<quint32>(record, 124, 10);
    put<quint32>(record, 128, 11);
    put<quint32>(record, 132, 12);
    Bytes big(124 + 4 * 1025, 0);
    put<quint32>(big, 0, 1025);
    for (int family : {36, 56}) {
        forFamily(family, [&](Protocol& p) {
            M36Commands& c = commandsOf(p);
            p.bind(3, nullptr);
            ScriptedTransact seam;
            quint32 status = 99;
            QVERIFY(c.write8352(record.data(), "bg", 5, -2, &status));
            QCOMPARE(status, 0u);
            QCOMPARE(seam.sent.size(), std::size_t(1));
            const Bytes& sent = seam.sent[0].payload;
            QCOMPARE(seam.sent[0].command, 8352);
            QCOMPARE(sent.size(), std::size_t(4270));
            QCOMPARE(wire::readLE<quint16>(sent.data()), quint16(5));
            // The name "bg" starts at byte 2 and is followed by a zero at byte 4; the u16 at byte
            // 0 is the 5 passed in, and the -2 lands at byte 18.
            QCOMPARE(sent[2], uint8_t('b'));
            QCOMPARE(sent[4], uint8_t(0));
            QCOMPARE(wire::readLE<qint32>(sent.data() + 18), -2);
            QCOMPARE(wire::readLE<quint32>(sent.data() + 50), 3u);
            QCOMPARE(wire::readLE<quint64>(sent.data() + 156), 0x1122334455667788ull);
            QCOMPARE(wire::readLE<quint64>(sent.data() + 164), 9ull);
            QCOMPARE(wire::readLE<quint32>(sent.data() + 174), 10u);
            // The third channel sits at 174 + 8 = 182; the fourth slot at 186 stays zero because
            // the record held only three channels.
            QCOMPARE(wire::readLE<quint32>(sent.data() + 182), 12u);
            QCOMPARE(wire::readLE<quint32>(sent.data() + 186), 0u);
            // More than the 1024 channels the request holds: refused, nothing on the wire.
            QVERIFY(!c.write8352(big.data(), "x", 0, 0, &status));
            // A null record is refused as well; the size check shows that neither call put a frame
            // on the wire.
            QVERIFY(!c.write8352(nullptr, "x", 0, 0, &status));
            QCOMPARE(seam.sent.size(), std::size_t(1));
        });
    }
}

// Lets QList<ScriptedAnswer> be a test column type.
Q_DECLARE_METATYPE(support::ScriptedAnswer)

// The family's stored-data read: its rows (the long time-outs), bytesRead reset only once
// the object was selected, the chunk's status byte not looked at, the chunk selector s1.
void TestM36Protocol::readFileRules_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QList<ScriptedAnswer>>("script");
    QTest::addColumn<bool>("ok");
    // Every out value starts at -7, so -7 here means readFile did not touch bytesRead.
    QTest::addColumn<int>("bytesRead"); // -7: left as it was
    QTest::addColumn<int>("out1");
    QTest::addColumn<int>("copied");

    using namespace support;
    const Bytes a(100, 'a');
    for (int family : {36, 56}) {
        const QByteArray f = QByteArray::number(family);
        // The open reply's transfer id 0x0A0B0C0D must come back in each chunk request as
        // 0D0C0B0A; the selection reply's 3, 4 and 5 reach the caller through out1, out2 and out3.
        const ScriptedAnswer open = storedOpened(0x0A0B0C0D);
        const ScriptedAnswer sel = storedSelected(3, 4, 5);
        QTest::addRow("%d whole object", family)
            << family << QList<ScriptedAnswer>{open, sel, storedChunk(a, 100), storedChunk({}, 0)}
            << true << 100 << 3 << 100;
        // An empty first chunk ends the object at once: success with nothing read, while out1
        // still comes from the selection.
        QTest::addRow("%d first chunk empty", family)
            << family << QList<ScriptedAnswer>{open, sel, storedChunk({}, 0)} << true << 0 << 3 << 0;
        // When the open or the selection fails, out1 and out3 read 0 but bytesRead keeps the
        // caller's value.
        QTest::addRow("%d open times out: bytesRead untouched", family)
            << family << QList<ScriptedAnswer>{scriptedTimeout()} << false << -7 << 0 << 0;
        QTest::addRow("%d selection refused: bytesRead untouched", family)
            << family << QList<ScriptedAnswer>{open, scriptedRefused()} << false << -7 << 0 << 0;
        // The first 100 bytes stay copied, but bytesRead is reset to 0 and the call fails.
        QTest::addRow("%d second chunk times out", family)
            << family << QList<ScriptedAnswer>{open, sel, storedChunk(a, 100), scriptedTimeout()}
            << false << 0 << 3 << 100;
        // Status 2 with refused_on_status false makes a successful chunk that carries an odd
        // status byte; readFile must ignore that byte and finish normally.
        ScriptedAnswer oddStatus = storedChunk(a, 100, 2);
        oddStatus.refused_on_status = false;
        QTest::addRow("%d chunk status byte not looked at", family)
            << family << QList<ScriptedAnswer>{open, sel, oddStatus, storedChunk({}, 0)} << true
            << 100 << 3 << 100;
        // A chunk announcing 8171 bytes, one above 8170, fails before anything is copied.
        QTest::addRow("%d length above 8170", family)
            << family << QList<ScriptedAnswer>{open, sel, storedChunk(Bytes(8170, 'a'), 8171)}
            << false << 0 << 3 << 0;
        // Two chunks of 100 exceed the capacity of 150: the first is copied, the second is
        // refused, and nothing is written past the first 100 bytes.
        QTest::addRow("%d object larger than the buffer", family)
            << family << QList<ScriptedAnswer>{open, sel, storedChunk(a, 100), storedChunk(a, 100)}
            << false << 0 << 3 << 100;
    }
}

void TestM36Protocol::readFileRules()
{
    QFETCH(int, family);
    QFETCH(QList<ScriptedAnswer>, script);
    QFETCH(bool, ok);
    QFETCH(int, bytesRead);
    QFETCH(int, out1);
    QFETCH(int, copied);

    forFamily(family, [&](Protocol& p) {
        ScriptedTransact seam;
        seam.answers.assign(script.begin(), script.end());
        p.bind(9, nullptr);
        const int capacity = 150;
        // The 16 bytes of 0xCC after the capacity act as a guard; they must still read 0xCC after
        // any read.
        std::vector<uint8_t> buffer(capacity + 16, 0xCC);
        int o1 = -7, o2 = -7, o3 = -7, read = -7;
        QCOMPARE(commandsOf(p).readFile(2, 4711, 1, 0, 0, 0, &o1, &o2, &o3, buffer.data(), capacity,
                                        &read),
                 ok);
        QCOMPARE(read, bytesRead);
        QCOMPARE(o1, out1);
        // out3 is 5 from the selection reply when that step succeeded, and 0 otherwise.
        QCOMPARE(o3, out1 ? 5 : 0);
        for (int i = 0; i < copied; ++i)
            QCOMPARE(buffer[std::size_t(i)], uint8_t('a'));
        // The byte just after the copied data, and the first guard byte at the capacity, must both
        // still be 0xCC.
        QCOMPARE(buffer[std::size_t(copied)], uint8_t(0xCC));
        QCOMPARE(buffer[std::size_t(capacity)], uint8_t(0xCC));

        // The family's frames: open with 0, select with kind and arguments, chunks with the
        // offset, the transfer id and s1; 60, 80 and 50 seconds to wait.
        const int timeouts[] = {60000, 80000, 50000, 50000};
        const int commands[] = {8410, 8411, 8412, 8412};
        for (std::size_t i = 0; i < seam.sent.size(); ++i) {
            QCOMPARE(seam.sent[i].command, commands[i]);
            QCOMPARE(seam.sent[i].timeout_ms, timeouts[i]);
        }
        QCOMPARE(seam.sent[0].payload, hex("00000000"));
        if (seam.sent.size() > 1)
            QCOMPARE(seam.sent[1].payload,
                     cat({hex("02000000 67120000 01000000 00000000 00000000 00000000"),
                           Bytes(44, 0)}));
        if (seam.sent.size() > 2) {
            // The offset 0, the transfer id from the open reply, and s1, which is the 4711 passed
            // to readFile.
            QCOMPARE(seam.sent[2].payload, hex("00000000 0D0C0B0A 67120000"));
            QCOMPARE(seam.sent[2].reply_capacity, 8178);
        }
    });
}

QTEST_GUILESS_MAIN(TestM36Protocol)
#include "tst_m36_protocol.moc"
