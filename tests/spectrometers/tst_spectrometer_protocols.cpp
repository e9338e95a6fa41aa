// M30Protocol and M28Protocol without a device: message routing of both families as one
// table (each registered id with a payload of exact size, one byte short and one longer gives
// exactly one signal with the right type and bytes; ids a family does not register give
// nothing), the rules of their own (M30's on-the-fly assay codes, M28's accumulated spectrum
// and its layout), and the command methods' requests and the stored-data read through the
// scripted transaction seam.
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "devlink/device.h"
#include "device/MXXDevice.h"
#include "protocols/M28Protocol.h"
#include "protocols/M30Protocol.h"
#include "support/scripted_transact.h"
#include "support_qt/posted_events.h"
#include "support_qt/spectrometer_requests.h"

namespace {

using Bytes = std::vector<uint8_t>;
using support::ScriptedTransact;

// Fills n bytes with i * 7 + 1 kept to its low 8 bits, then overwrites byte 1; for example,
// pattern(3) is {1, 1, 15}. Bytes 0 and 1 therefore read as the little-endian u16 257, which
// recordRouting's assay row relies on.
Bytes pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + 1); // never 0, so a zero byte is a filled gap
    if (n > 1)
        b[1] = 1; // an assay code below 1000
    return b;
}

// Writes v little-endian at off without a bounds check, so the caller must size the vector to hold
// off + 2 (or off + 4 for put32).
void put16(Bytes& b, size_t off, quint16 v) { wire::writeLE<quint16>(b.data() + off, v); }
void put32(Bytes& b, size_t off, quint32 v) { wire::writeLE<quint32>(b.data() + off, v); }

// Delivers frames to a family's handlers (PostedEvents) and hands what they post to the
// protocol's receiveData, recording which of its own signals fired.
class Route
{
public:
    // Spies on every signal that the protocol's own class declares; starting at methodOffset()
    // skips inherited methods. events_ is built from device_, which works only because device_ is
    // declared above events_.
    Route(Protocol& protocol, std::span<const MessageHandlerRow> handlers)
        : protocol_(protocol), handlers_(handlers), events_(device_)
    {
        const QMetaObject* mo = protocol.metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            // Signals only, so slots or invokables added to a protocol class never show up in
            // fired().
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                spies_.emplace_back(new QSignalSpy(&protocol, mo->method(i)));
        }
    }

    // Finds the family's handler for message in the table. It is empty for an id the table lacks,
    // which unregisteredIds checks before delivering.
    FrameHandler handler(int message) const { return handlerFor(handlers_, message); }

    // The signals (by signature) that one message made the protocol emit; the arguments
    // of the last emission stay in `arguments`, what was posted in posted() and kinds().
    QStringList deliver(int message, const Bytes& payload)
    {
        // Clears the posted data, kinds and spy counts so that the result reflects this one
        // message only. arguments is not cleared, so after an empty result it still holds an
        // earlier emission.
        events_.data.clear();
        events_.kinds.clear();
        for (auto& s : spies_)
            s->clear();
        // An unregistered id posts nothing, so the loop below has nothing to pass on and the
        // result is empty.
        if (const FrameHandler h = handler(message))
            events_.deliver(h, message, payload);
        // Passes each posted variant to receiveData in posting order, standing in for the event
        // loop that would carry it in the running program.
        for (QVariant& v : events_.data)
            protocol_.receiveData(v);
        return fired();
    }

    // The signals one payload handed to receiveData made the protocol emit.
    QStringList receive(QVariant& data, bool* taken)
    {
        for (auto& s : spies_)
            s->clear();
        *taken = protocol_.receiveData(data);
        return fired();
    }

    const QList<QVariant>& posted() const { return events_.data; }
    const QList<int>& kinds() const { return events_.kinds; }
    // Arguments of the last emission of the last spy, in declaration order, that fired. With
    // exactly one signal fired, these are that signal's arguments.
    QList<QVariant> arguments;

private:
    // Lists one entry per emission, so a signal emitted twice appears twice. A comparison with a
    // one-element list therefore proves exactly one emission.
    QStringList fired()
    {
        QStringList fired;
        for (auto& s : spies_) {
            for (int i = 0; i < s->count(); ++i)
                fired << QString::fromLatin1(s->signal());
            if (!s->isEmpty())
                arguments = s->last();
        }
        return fired;
    }

    Protocol& protocol_;
    std::span<const MessageHandlerRow> handlers_;
    // Must stay declared before events_, which is constructed from it.
    MXXDevice device_;
    PostedEvents events_;
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

// One family as the routing table sees it.
struct Family {
    const char* name;
    // Builds a fresh protocol for each test function, so no signal connections or state carry over
    // between rows.
    std::function<std::unique_ptr<Protocol>()> make;
    // Returns the family's registered rows, in the order that registrationOrder pins down.
    std::span<const MessageHandlerRow> (*handlers)();
    // The type id expected in every posted kind; it matches type() in typeIdsAndNames (12 for M30,
    // 11 for M28).
    int kind;
    // Ids from 10001 to 10018 missing from the family's table: 18 ids less 2 leaves M30's 16 rows,
    // and 18 less 5 leaves M28's 13.
    std::vector<int> unregistered;
};

// Searches the two families by name and stops through qFatal on any other name, so every return
// refers to the static table.
const Family& familyNamed(const QByteArray& name)
{
    // Static, so the returned reference stays valid for the whole run.
    static const Family families[] = {
        {"M30", [] { return std::unique_ptr<Protocol>(new M30Protocol); },
         &M30Protocol::messageHandlers, 12, {10001, 10008}},
        {"M28", [] { return std::unique_ptr<Protocol>(new M28Protocol); },
         &M28Protocol::messageHandlers, 11, {10001, 10009, 10016, 10017, 10018}},
    };
    for (const Family& f : families) {
        if (name == f.name)
            return f;
    }
    qFatal("unknown family");
}

// The bytes of the record a record signal carried.
using RecordBytes = std::function<Bytes(const QVariant&)>;

template <class Record>
RecordBytes recordBytes()
{
    return [](const QVariant& v) {
        const auto r = v.value<std::tr1::shared_ptr<Record>>();
        // Yields wireSize bytes of the record. It yields none when the variant holds a different
        // record type or a null pointer, so a wrong signal argument fails the comparison instead
        // of crashing.
        return r ? Bytes(r->bytes, r->bytes + Record::wireSize) : Bytes();
    };
}

} // namespace

// Registers the std::function type so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(RecordBytes)

class TestSpectrometerProtocols : public QObject
{
    Q_OBJECT

private slots:
    void recordRouting_data();
    void recordRouting();
    void tagRouting_data();
    void tagRouting();
    void unregisteredIds_data();
    void unregisteredIds();
    void registrationOrder();
    void m30Spectra();
    void m30OnflyRule_data();
    void m30OnflyRule();
    void m28Spectra();
    void typeIdsAndNames();
    void foreignPayloads();
    void m30Requests_data();
    void m30Requests();
    void m28Requests_data();
    void m28Requests();
    void m28Write8307ReadsTheParameterBlock();
    void results();
    void readFile_data();
    void readFile();
};

void TestSpectrometerProtocols::recordRouting_data()
{
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<RecordBytes>("bytesOf");

    // Names each row by family and id, for example "M30 10003", so the ids must be unique within a
    // family.
    auto row = [](const char* family, int message, int size, const char* signal, RecordBytes b) {
        QTest::addRow("%s %d", family, message) << QByteArray(family) << message << size
                                                << QString::fromLatin1(signal) << b;
    };
    row("M30", 10003, 8, "keyboardData(std::tr1::shared_ptr<M30_keyboard_data>)",
        recordBytes<M30_keyboard_data>());
    row("M30", 10005, 50, "totalData(std::tr1::shared_ptr<M30_total_data>)",
        recordBytes<M30_total_data>());
    row("M30", 10006, 8220, "pulseData(std::tr1::shared_ptr<M30_pulse_data>)",
        recordBytes<M30_pulse_data>());
    row("M30", 10007, 372, "statusData(std::tr1::shared_ptr<M30_status>)",
        recordBytes<M30_status>());
    row("M30", 10009, 1383, "identifyResultsData(std::tr1::shared_ptr<M30_identify_results>)",
        recordBytes<M30_identify_results>());
    row("M30", 10012, 20, "progressData(std::tr1::shared_ptr<M30_progress_indication>)",
        recordBytes<M30_progress_indication>());
    row("M30", 10014, 676, "assayResultsData(std::tr1::shared_ptr<M30_assay_results>)",
        recordBytes<M30_assay_results>());
    row("M30", 10016, 259, "messageData(std::tr1::shared_ptr<M30_message_event>)",
        recordBytes<M30_message_event>());
    row("M28", 10003, 8, "keyboardData(std::tr1::shared_ptr<M28_keyboard_data>)",
        recordBytes<M28_keyboard_data>());
    row("M28", 10005, 42, "totalData(std::tr1::shared_ptr<M28_total_data>)",
        recordBytes<M28_total_data>());
    row("M28", 10006, 8220, "pulseData(std::tr1::shared_ptr<M28_pulse_data>)",
        recordBytes<M28_pulse_data>());
    row("M28", 10007, 356, "statusData(std::tr1::shared_ptr<M28_status>)",
        recordBytes<M28_status>());
    row("M28", 10012, 20, "progressData(std::tr1::shared_ptr<M28_progress_indication>)",
        recordBytes<M28_progress_indication>());
    row("M28", 10013, 638, "connmanData(std::tr1::shared_ptr<M28_connman_data>)",
        recordBytes<M28_connman_data>());
    row("M28", 10015, 12, "csCalibData(std::tr1::shared_ptr<M28_cs_calib_data>)",
        recordBytes<M28_cs_calib_data>());
}

void TestSpectrometerProtocols::recordRouting()
{
    QFETCH(QByteArray, family);
    QFETCH(int, message);
    QFETCH(int, size);
    QFETCH(QString, signal);
    QFETCH(RecordBytes, bytesOf);

    const Family& f = familyNamed(family);
    const std::unique_ptr<Protocol> p = f.make();
    Route route(*p, f.handlers());
    // One byte longer than the record, so the longer case has a real extra byte to cut off.
    const Bytes full = pattern(size_t(size) + 1);
    // For example, with size 8 the payloads are 8, 7 and 9 bytes. The record must equal full's
    // first 8 bytes, with byte 7 zero in the 7-byte case.
    for (int length : {size, size - 1, size + 1}) {
        const Bytes payload(full.begin(), full.begin() + length);
        QCOMPARE(route.deliver(message, payload), QStringList{signal});
        // Exactly one posting, tagged with the family's kind.
        QCOMPARE(route.kinds(), QList<int>{f.kind});
        // Exactly the record's bytes: a short payload leaves a zero, a long one is cut.
        Bytes expected(full.begin(), full.begin() + size);
        if (length < size)
            expected.back() = 0;
        QCOMPARE(bytesOf(route.arguments.at(0)), expected);
    }
}

void TestSpectrometerProtocols::tagRouting_data()
{
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("signal");

    auto row = [](const char* family, int message, const char* signal) {
        QTest::addRow("%s %d", family, message) << QByteArray(family) << message
                                                << QString::fromLatin1(signal);
    };
    row("M30", 10004, "total20HzData(int)");
    row("M30", 10010, "lightSensorMonoData(int)");
    row("M30", 10011, "alarmData(int)");
    row("M30", 10013, "connmanData(int)");
    row("M30", 10015, "csStabResultsData(int)");
    row("M30", 10018, "btManagerData(int)");
    row("M28", 10004, "total20HzData(int)");
    row("M28", 10010, "lightSensorMonoData(int)");
    row("M28", 10011, "alarmData(int)");
    row("M28", 10014, "messageData(int)");
}

void TestSpectrometerProtocols::tagRouting()
{
    QFETCH(QByteArray, family);
    QFETCH(int, message);
    QFETCH(QString, signal);

    const Family& f = familyNamed(family);
    const std::unique_ptr<Protocol> p = f.make();
    Route route(*p, f.handlers());
    // The u32 value arrives as an int: 4294967295 is -1; a longer payload reads its first
    // four bytes, a short one the bytes that came.
    QCOMPARE(route.deliver(message, Bytes{0xFF, 0xFF, 0xFF, 0xFF}), QStringList{signal});
    // The four 0xFF bytes form the u32 4294967295, which the int signal carries as -1.
    QCOMPARE(route.arguments.at(0).toInt(), -1);
    QCOMPARE(route.deliver(message, Bytes{5, 0, 0, 0, 9}), QStringList{signal});
    QCOMPARE(route.arguments.at(0).toInt(), 5);
    QCOMPARE(route.deliver(message, Bytes{1, 1, 1}), QStringList{signal});
    // The three bytes 1, 1, 1 read little-endian as 0x010101 (65793), with the absent fourth byte
    // taken as zero.
    QCOMPARE(route.arguments.at(0).toInt(), 0x010101);
    // Only the last delivery's kinds remain, because deliver clears them each time.
    QCOMPARE(route.kinds(), QList<int>{f.kind});
}

void TestSpectrometerProtocols::unregisteredIds_data()
{
    QTest::addColumn<QByteArray>("family");
    QTest::newRow("M30") << QByteArray("M30");
    QTest::newRow("M28") << QByteArray("M28");
}

void TestSpectrometerProtocols::unregisteredIds()
{
    QFETCH(QByteArray, family);
    const Family& f = familyNamed(family);
    const std::unique_ptr<Protocol> p = f.make();
    Route route(*p, f.handlers());
    for (int id : f.unregistered) {
        QVERIFY(!route.handler(id));
        // A 400-byte payload is long enough for any handler, so silence here comes from the
        // missing registration and not from size.
        QVERIFY(route.deliver(id, pattern(400)).isEmpty());
    }
    // Tag lists the family does not know, or that carry no number, emit nothing but are
    // taken; an empty variant is not.
    const QString foreignTag = family == "M30" ? "message" : "connman";
    // M30 routes message events as records and M28 routes connman data as records (see
    // recordRouting_data), so each of these tags belongs to the other family's tag handlers.
    // "alarms" carries no number at all.
    for (const QStringList& list : {QStringList{foreignTag, "3"}, QStringList{"alarms"}}) {
        QVariant v = QVariant::fromValue(list);
        bool taken = false;
        QVERIFY(route.receive(v, &taken).isEmpty());
        QVERIFY(taken);
    }
    QVariant emptyVariant;
    // Starts true so that the check below sees receiveData actively report false.
    bool taken = true;
    QVERIFY(route.receive(emptyVariant, &taken).isEmpty());
    QVERIFY(!taken);
}

void TestSpectrometerProtocols::registrationOrder()
{
    // The expected order of registration, not sorted by id. For example, M30 registers 10017
    // before 10009, and M28 registers 10008 second.
    const int m30[] = {10002, 10003, 10005, 10004, 10006, 10007, 10010, 10011,
                       10012, 10013, 10014, 10017, 10009, 10015, 10016, 10018};
    const int m28[] = {10002, 10008, 10003, 10005, 10004, 10006, 10007,
                       10010, 10011, 10012, 10013, 10014, 10015};
    const auto a = M30Protocol::messageHandlers();
    // Compared before the loop so that indexing never runs past either array.
    QCOMPARE(a.size(), std::size(m30));
    for (size_t i = 0; i < a.size(); ++i)
        QCOMPARE(a[i].messageId, m30[i]);
    const auto b = M28Protocol::messageHandlers();
    QCOMPARE(b.size(), std::size(m28));
    for (size_t i = 0; i < b.size(); ++i)
        QCOMPARE(b[i].messageId, m28[i]);
}

void TestSpectrometerProtocols::m30Spectra()
{
    M30Protocol p;
    Route route(p, M30Protocol::messageHandlers());
    // By the device's code: 2 is the Cs stabilisation, 4 the accumulated spectrum.
    const char* bySignal[] = {nullptr, "spectrumData", "csStabSpectrumData",
                              "assaySpectrumData", "accumulatedSpectrumData", "bgCalibSpectrumData",
                              "identSpectrumData"};
    // Covers codes 0 and 7 as well as 1 to 6, so that codes outside the signal table are shown to
    // post but emit nothing.
    for (quint16 code = 0; code <= 7; ++code) {
        // The 126-byte header plus 8 bytes holds two 4-byte channels, although five are announced.
        Bytes s(126 + 8, 0);
        put16(s, 0, code);
        put32(s, 2, 5); // five announced, two held: cut to the payload
        // The expected 6.5 is 650 divided by 100.
        put16(s, 6, 650);
        const QStringList fired = route.deliver(10002, s);
        QCOMPARE(route.posted().size(), 1); // posted whatever the code
        if (code >= 1 && code <= 6) {
            QCOMPARE(fired, QStringList{QString::fromLatin1(bySignal[code])
                                        + "(std::tr1::shared_ptr<Spectrum>)"});
            const auto spectrum = route.arguments.at(0).value<std::tr1::shared_ptr<Spectrum>>();
            QCOMPARE(int(spectrum->size()), 2);
            QCOMPARE(spectrum->fwhmCs137(), 6.5f);
        } else {
            QVERIFY2(fired.isEmpty(), qPrintable(fired.join(',')));
        }
    }
}

void TestSpectrometerProtocols::m30OnflyRule_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("delivered");
    // The four rows fit one rule: message 10017 adds 1000 to the u16 code, and a code of 1000 or
    // more goes out as onfly less 1000. Thus 7 becomes 1007 and is delivered as onfly 7, 10014
    // turns 1200 into onfly 200, and 65000 + 1000 wraps to 464 and becomes an assay.
    QTest::newRow("onfly 7") << 10017 << 7 << "onflyAssayResultsData" << 7;
    QTest::newRow("assay 1200") << 10014 << 1200 << "onflyAssayResultsData" << 200;
    QTest::newRow("onfly 65000 wraps") << 10017 << 65000 << "assayResultsData" << 464;
    QTest::newRow("assay 7") << 10014 << 7 << "assayResultsData" << 7;
}

void TestSpectrometerProtocols::m30OnflyRule()
{
    QFETCH(int, message);
    QFETCH(int, code);
    QFETCH(QString, signal);
    QFETCH(int, delivered);
    M30Protocol p;
    Route route(p, M30Protocol::messageHandlers());
    Bytes assay(676, 0);
    put16(assay, 0, quint16(code));
    QCOMPARE(route.deliver(message, assay),
             QStringList{signal + "(std::tr1::shared_ptr<M30_assay_results>)"});
    QCOMPARE(int(route.arguments.at(0).value<std::tr1::shared_ptr<M30_assay_results>>()->assay_code()),
             delivered);
}

void TestSpectrometerProtocols::m28Spectra()
{
    M28Protocol p;
    Route route(p, M28Protocol::messageHandlers());
    // A 228-byte header followed by 400 bytes, that is 100 u32 channels against the 1024
    // announced.
    Bytes s(228 + 400, 0);
    put32(s, 0, 1024); // 1024 announced, 100 held
    // 6150 gives fwhmCs137 61.5, by the same division by 100 as in M30.
    put16(s, 4, 6150);
    put16(s, 6, 9);
    // Offset 8 surfaces as deviceValue only in the accumulated spectrum; the live spectrum built
    // from the same bytes reports 0.
    put32(s, 8, 0xABCD);
    wire::writeLE<float>(s.data() + 12, 1.5f);
    // Offset 18 surfaces as deviceInt2 and offset 22 as deviceInt1, so the mapping is not in
    // offset order.
    put32(s, 18, 18);
    put32(s, 22, 22);
    wire::writeLE<float>(s.data() + 26, 2.5f);
    put32(s, 42, 42);
    put32(s, 46, 46);
    put32(s, 110, 0xFFFFFFF0u);
    put32(s, 114, 900);
    put32(s, 164, 70000);
    // Channel i holds i + 1, so the values also show that no channel was shifted.
    for (quint32 i = 0; i < 100; ++i)
        put32(s, 228 + 4 * i, i + 1);

    QCOMPARE(route.deliver(10008, s), QStringList{"accSpectrumData(std::tr1::shared_ptr<Spectrum>)"});
    const auto acc = route.arguments.at(0).value<std::tr1::shared_ptr<Spectrum>>();
    QCOMPARE(acc->spectrumType(), 2);
    QCOMPARE(acc->deviceValue(), 0xABCDu);
    QCOMPARE(int(acc->size()), 100);
    QCOMPARE(acc->fwhmCs137(), 61.5f);
    QCOMPARE(acc->sequenceNum(), 9u);
    QCOMPARE(acc->deviceFloat1(), 1.5f);
    QCOMPARE(acc->deviceInt2(), 18);
    QCOMPARE(acc->deviceInt1(), 22);
    QCOMPARE(acc->deviceFloat2(), 2.5f);
    QCOMPARE(acc->deviceInt3(), 42);
    QCOMPARE(acc->deviceInt4(), 46);
    QCOMPARE(acc->deviceInt5(), 0);
    QCOMPARE(acc->clockTime(), 0xFFFFFFF0ull); // zero-extended
    QCOMPARE(acc->liveTime(), 900ull);
    QCOMPARE(acc->totalCount(), 70000u);

    // The same bytes as message 10002 give type 1 and drop deviceValue, but keep the other header
    // fields, such as deviceInt1 22.
    QCOMPARE(route.deliver(10002, s), QStringList{"spectrumData(std::tr1::shared_ptr<Spectrum>)"});
    const auto live = route.arguments.at(0).value<std::tr1::shared_ptr<Spectrum>>();
    QCOMPARE(live->spectrumType(), 1);
    QCOMPARE(live->deviceValue(), 0u);
    QCOMPARE(live->deviceInt1(), 22);

    // No channels, and a header cut short: still emitted, missing fields zero.
    Bytes empty(100, 0);
    put32(empty, 0, 0);
    put16(empty, 4, 200);
    QCOMPARE(route.deliver(10002, empty), QStringList{"spectrumData(std::tr1::shared_ptr<Spectrum>)"});
    const auto none = route.arguments.at(0).value<std::tr1::shared_ptr<Spectrum>>();
    QCOMPARE(int(none->size()), 0);
    QCOMPARE(none->fwhmCs137(), 2.0f);
    QCOMPARE(none->liveTime(), 0ull);
}

void TestSpectrometerProtocols::typeIdsAndNames()
{
    M30Protocol m30;
    M28Protocol m28;
    QCOMPARE(m30.type(), 12);
    QCOMPARE(m28.type(), 11);
    // Each record pointer type must be registered under exactly this name so that QVariant and
    // queued signals can carry it.
    for (const char* n : {"std::tr1::shared_ptr<M30_spectrum_data>",
                          "std::tr1::shared_ptr<M30_total_data>",
                          "std::tr1::shared_ptr<M30_assay_results>",
                          "std::tr1::shared_ptr<M30_message_event>",
                          "std::tr1::shared_ptr<M28_spectrum_data>",
                          "std::tr1::shared_ptr<M28_status>",
                          "std::tr1::shared_ptr<M28_cs_calib_data>"})
        QVERIFY2(QMetaType::fromName(n).isValid(), n);
    // Own meta-methods: the signals alone, in the family's order.
    const QMetaObject* a = m30.metaObject();
    // M30 declares 21 signals of its own, and totalData sits eighth among them.
    QCOMPARE(a->methodCount() - a->methodOffset(), 21);
    QCOMPARE(a->method(a->methodOffset() + 7).methodSignature(),
             QByteArray("totalData(std::tr1::shared_ptr<M30_total_data>)"));
    const QMetaObject* b = m28.metaObject();
    QCOMPARE(b->methodCount() - b->methodOffset(), 14);
    QCOMPARE(b->method(b->methodOffset() + 1).methodSignature(),
             QByteArray("accSpectrumData(std::tr1::shared_ptr<Spectrum>)"));
    QCOMPARE(b->method(b->methodOffset() + 7).methodSignature(),
             QByteArray("identResultsData(std::tr1::shared_ptr<QList<QStringList>>)"));
    QCOMPARE(b->method(b->methodOffset() + 12).methodSignature(), QByteArray("messageData(int)"));
}

void TestSpectrometerProtocols::foreignPayloads()
{
    M30Protocol m30;
    M28Protocol m28;
    // Another family's record never passes for this one's.
    QVariant m28Total = QVariant::fromValue(std::tr1::shared_ptr<M28_total_data>(new M28_total_data));
    QVariant m30Total = QVariant::fromValue(std::tr1::shared_ptr<M30_total_data>(new M30_total_data));
    QVERIFY(!m30.receiveData(m28Total));
    QVERIFY(!m28.receiveData(m30Total));
    QVERIFY(m28.receiveData(m28Total));
    // M28 dispatches the identification list it declares, though no handler posts one.
    QSignalSpy ident(&m28, &M28Protocol::identResultsData);
    QVariant list = QVariant::fromValue(std::tr1::shared_ptr<QList<QStringList>>(new QList<QStringList>));
    QVERIFY(m28.receiveData(list));
    QCOMPARE(ident.count(), 1);
}

// --- command methods ---------------------------------------------------------------------

namespace {

using namespace spectrometer_test;

// M30 sends every request as the other spectrometers do, 8211 and 8423 being its own.
std::vector<MethodCase<M30Protocol>> m30Cases()
{
    // Adds M30's own rows after the shared ones. write8565 puts its second and third arguments on
    // the wire in swapped order (1, 3, 2), and write8211(-2) goes out as the two's-complement
    // FEFFFFFF.
    return joinCases(sharedMethodCases<M30Protocol>(),
                     {{"setDataMask", [](M30Protocol& p) { return p.setDataMask(0xFFFF); }, 8016,
                       hex("FFFF0000 00000000")},
                      {"write8211", [](M30Protocol& p) { return p.write8211(-2); }, 8211,
                       hex("FEFFFFFF")},
                      {"read8423", [](M30Protocol& p) { return p.read8423(nullptr); }, 8423, {}},
                      {"write8565 a c b", [](M30Protocol& p) { return p.write8565(1, 2, 3, nullptr); },
                       8565, cat({hex("01000000 03000000 02000000"), zeros(252)})}});
}

// M28's own sizes: a 4-byte mask, 8-byte recording, 8205 and 8215, a u32 8350, 8429 as a text,
// 8480 by its index.
std::vector<MethodCase<M28Protocol>> m28Cases()
{
    // 258 is 0x0102, so it goes out as 02 01 00 00. write8437 puts its second text first, in 20
    // bytes, then its first text in 32. write8307 sends its second argument as a u32, then its
    // first as a u16.
    return {
        {"setDataRecording", [](M28Protocol& p) { return p.setDataRecording(1); }, 8311,
         hex("01000000 00000000")},
        {"setDataMask", [](M28Protocol& p) { return p.setDataMask(0xFFFF); }, 8016, hex("FFFF0000")},
        {"write8205", [](M28Protocol& p) { return p.write8205(7); }, 8205, hex("07000000 00000000")},
        {"write8215", [](M28Protocol& p) { return p.write8215(7); }, 8215, hex("07000000 00000000")},
        {"write8350", [](M28Protocol& p) { return p.write8350(258); }, 8350, hex("02010000")},
        {"write8437", [](M28Protocol& p) { return p.write8437("AB", "CD"); }, 8437,
         cat({text("CD"), zeros(18), text("AB"), zeros(30)})},
        {"write8432 300 chars", [](M28Protocol& p) { return p.write8432(QString(300, 'y')); }, 8432,
         Bytes(255, 'y')},
        {"write8429", [](M28Protocol& p) { return p.write8429("n"); }, 8429,
         cat({text("n"), zeros(254)})},
        {"write8307", [](M28Protocol& p) { return p.write8307(5, 7); }, 8307, hex("07000000 0500")},
        {"query8480Index2", [](M28Protocol& p) { return p.query8480Index2(nullptr); }, 8480,
         hex("02000000")},
        {"query8485", [](M28Protocol& p) { return p.query8485("t", nullptr); }, 8485,
         cat({text("t"), zeros(63)})},
        {"write8320", [](M28Protocol& p) { return p.write8320(5, QString()); }, 8320,
         cat({hex("00000000 FFFFFFFF 05000000"), zeros(268)})},
        {"write8301 flags 3", [](M28Protocol& p) { return p.write8301(3); }, 8301, hex("41020000")},
        {"restart", [](M28Protocol& p) { return p.restart(); }, 8021, {}},
    };
}

} // namespace

void TestSpectrometerProtocols::m30Requests_data()
{
    // Adds one row per case, carrying its index. m30Requests rebuilds the list and picks by index,
    // so m30Cases must return the same order on every call.
    addMethodRows(m30Cases());
}

void TestSpectrometerProtocols::m30Requests()
{
    QFETCH(int, index);
    checkMethodCase(m30Cases().at(size_t(index)));
}

void TestSpectrometerProtocols::m28Requests_data()
{
    addMethodRows(m28Cases());
}

void TestSpectrometerProtocols::m28Requests()
{
    QFETCH(int, index);
    checkMethodCase(m28Cases().at(size_t(index)));
}

void TestSpectrometerProtocols::m28Write8307ReadsTheParameterBlock()
{
    M28Protocol p;
    // Binds handle 4 so that the requests go out under a bound handle and not under -1.
    p.bind(4, nullptr);
    {
        ScriptedTransact seam;
        support::ScriptedAnswer params;
        // A full 1408-byte parameter block. Its first two bytes, 34 12, come back as the u32
        // 0x1234 in the 8307 request, because the second argument was -1.
        params.reply = cat({hex("3412"), zeros(1406)});
        seam.answers = {params};
        QVERIFY(p.write8307(5, -1));
        QCOMPARE(seam.sent.size(), size_t(2));
        QCOMPARE(seam.sent[0].command, 8201);
        QCOMPARE(seam.sent[0].reply_capacity, 1408);
        QCOMPARE(seam.sent[1].payload, hex("34120000 0500"));
    }
    {
        // A failed read sends 0, never leftover bytes.
        ScriptedTransact seam;
        // A timeout answers the 8201 read; write8307 still sends its request and still reports
        // success.
        seam.answers = {support::scriptedTimeout()};
        QVERIFY(p.write8307(5, -1));
        QCOMPARE(seam.sent[1].payload, hex("00000000 0500"));
    }
}

void TestSpectrometerProtocols::results()
{
    M30Protocol m30;
    M28Protocol m28;
    {
        ScriptedTransact seam;
        // One refusal for each write8320 call; both fail, since the protocols return false on a
        // refused reply.
        seam.answers = {support::scriptedRefused(), support::scriptedRefused()};
        QVERIFY(!m30.write8320(1, "x"));
        QVERIFY(!m28.write8320(1, "x"));
        QCOMPARE(seam.sent.at(0).id, -1); // unbound: handle -1
        QVERIFY(!m30.unsupportedCommand());
        QVERIFY(!m28.unsupportedCommand());
        // A named spectrum of more than 1024 channels, or none, is refused without sending.
        Bytes big(124 + 4 * 1025, 0);
        wire::writeLE<quint32>(big.data(), 1025);
        QVERIFY(!m30.write8352(big.data(), "x", 0, 0, nullptr));
        QVERIFY(!m30.write8352(nullptr, "x", 0, 0, nullptr));
        // Only the two write8320 requests were sent; the refused write8352 calls added none.
        QCOMPARE(seam.sent.size(), size_t(2));
    }
    // Without the seam the library refuses handle -1.
    QVERIFY(!m30.setDataMask(1));
    QVERIFY(!m28.setDataMask(1));
    int first = 9, second = 9;
    QVERIFY(!m28.read8017(&first, &second));
    // Only the sum is checked: the two 9s must not survive, and the sum must be 0.
    QCOMPARE(first + second, 0);
}

// --- readFile ---------------------------------------------------------------------------

void TestSpectrometerProtocols::readFile_data()
{
    using support::ScriptedAnswer;
    using support::storedChunk;
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<QList<ScriptedAnswer>>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("bytesRead");
    QTest::addColumn<int>("size1");

    // The opened answer and the selection answer are shared by most rows. Selection hands back 40,
    // 41 and 42, which the test reads as size1, size2 and size3.
    const ScriptedAnswer open = support::storedOpened(3);
    const ScriptedAnswer sel = support::storedSelected(40, 41, 42);
    const Bytes a(100, 'a');
    QTest::newRow("M30 first chunk empty")
        << QByteArray("M30") << QList<ScriptedAnswer>{open, sel, storedChunk({}, 0)} << true << 0 << 40;
    QTest::newRow("M30 open times out")
        << QByteArray("M30") << QList<ScriptedAnswer>{support::scriptedTimeout()} << false << 0 << 0;
    QTest::newRow("M30 chunk status")
        << QByteArray("M30") << QList<ScriptedAnswer>{open, sel, storedChunk(a, 100, 1)} << false
        << 0 << 40;
    QTest::newRow("M28 first chunk empty")
        << QByteArray("M28") << QList<ScriptedAnswer>{open, sel, storedChunk({}, 0)} << true << 0 << 40;
    // A nonzero selection parameter fails the read before any chunk, and M28 then leaves bytesRead
    // at the caller's -5.
    QTest::newRow("M28 parameter 3")
        << QByteArray("M28") << QList<ScriptedAnswer>{open, support::storedSelected(40, 41, 42, 3)}
        << false << -5 << 0;
    QTest::newRow("M28 open times out")
        << QByteArray("M28") << QList<ScriptedAnswer>{support::scriptedTimeout()} << false << -5 << 0;
    // A default answer after the first chunk fails the read, and bytesRead falls back to 0, not
    // 100.
    QTest::newRow("M28 empty chunk reply")
        << QByteArray("M28") << QList<ScriptedAnswer>{open, sel, storedChunk(a, 100), ScriptedAnswer{}}
        << false << 0 << 40;
    // 100 + 50 fills the 150-byte capacity exactly; the empty third chunk ends the read with 150.
    QTest::newRow("M28 two chunks")
        << QByteArray("M28") << QList<ScriptedAnswer>{open, sel, storedChunk(a, 100), storedChunk(a, 50),
                                                       storedChunk({}, 0)}
        << true << 150 << 40;
}

void TestSpectrometerProtocols::readFile()
{
    QFETCH(QByteArray, family);
    QFETCH(QList<support::ScriptedAnswer>, script);
    QFETCH(bool, ok);
    QFETCH(int, bytesRead);
    QFETCH(int, size1);

    ScriptedTransact seam;
    seam.answers.assign(script.begin(), script.end());
    // 200 bytes against a capacity of 150, so byte 150 is a sentinel that any overrun would
    // change.
    Bytes buffer(200, 0xCC);
    // -5 marks outs that readFile never wrote.
    int s1 = -5, s2 = -5, s3 = -5, read = -5;
    bool result = false;
    if (family == "M30") {
        M30Protocol p;
        p.bind(2, nullptr);
        result = p.readFile(7, 9, 0, 0, 0, 0, &s1, &s2, &s3, buffer.data(), 150, &read);
    } else {
        M28Protocol p;
        p.bind(2, nullptr);
        result = p.readFile(7, 9, 0, 0, 0, 0, &s1, &s2, &s3, buffer.data(), 150, &read);
    }
    QCOMPARE(result, ok);
    QCOMPARE(read, bytesRead);
    QCOMPARE(s1, size1);
    // size3 is 42 whenever the selection succeeded and 0 otherwise, including after M28's refused
    // selection.
    QCOMPARE(s3, size1 ? 42 : 0);
    QCOMPARE(buffer[150], uint8_t(0xCC));
    if (bytesRead == 0 && ok)
        QCOMPARE(buffer[0], uint8_t(0xCC)); // an empty object leaves the buffer untouched
    // The chunk requests carry the first argument as selector.
    for (const auto& s : seam.sent) {
        if (s.command == 8412)
            QCOMPARE(wire::readLE<quint32>(s.payload.data() + 8), 9u);
    }
}

QTEST_GUILESS_MAIN(TestSpectrometerProtocols)
#include "tst_spectrometer_protocols.moc"
