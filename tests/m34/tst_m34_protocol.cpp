// M34Protocol without a device: its message handlers fed with built frames (exact, short and
// long payloads, ids it has no handler for, the spectrum with its swapped floats and cleared
// last channel), receiveData's dispatch, and every command method's request bytes through
// the scripted transaction seam, including query8554's shared buffer and the stored-data read
// under the family's rules.
#include <QtTest>

#include <cstring>
#include <vector>

#include "device/MXXDevice.h"
#include "protocols/M34Protocol.h"
#include "protocols/M52Records.h"
#include "support/scripted_transact.h"
#include "support_qt/posted_events.h"
#include "support_qt/spectrometer_requests.h"
#include "support_qt/spectrum_spies.h"

namespace {

using namespace spectrometer_test;
using support::ScriptedAnswer;
using support::ScriptedTransact;

// Fills n bytes with seed + 7·i, truncated to a byte, so seed 3 gives 3, 10, 17, … and wraps past
// 255. Because neighbouring bytes differ, a copy that is shifted, cut short or read from the wrong
// offset shows up as a mismatch.
Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// Looks the id up in M34Protocol's own table through the shared helper. For an id with no entry
// the result tests false, which handlerTable relies on.
FrameHandler handlerFor(int message)
{
    return handlerFor(M34Protocol::messageHandlers(), message);
}

// A spectrum payload: code, n announced, `held` channel values 10 + i.
Bytes spectrumPayload(quint16 code, quint32 announced, quint32 held)
{
    // The payload is a 126-byte header followed by 4 bytes per held channel: the u16 code at byte
    // 0, the announced u32 count at byte 2 and channel i at 126 + 4i. For example, held 3 gives
    // 138 bytes, with 10, 11 and 12 at bytes 126, 130 and 134; the bytes between are left zero.
    Bytes p(126 + 4 * size_t(held), 0);
    wire::writeLE<quint16>(p.data(), code);
    wire::writeLE<quint32>(p.data() + 2, announced);
    for (quint32 i = 0; i < held; ++i)
        wire::writeLE<quint32>(p.data() + 126 + 4 * size_t(i), 10 + i);
    return p;
}

// The payload bytes a record received, as a vector.
template <class Record>
Bytes recordBytes(const QVariant& v)
{
    // value<T>() on a variant holding some other type yields a null pointer. The result is then an
    // empty vector, so a record of the wrong type fails the comparison instead of being
    // dereferenced.
    const auto r = v.value<std::tr1::shared_ptr<Record>>();
    return r ? Bytes(r->bytes, r->bytes + sizeof r->bytes) : Bytes();
}

} // namespace


// Qt Test runs each private slot as a test function, and each *_data slot supplies the rows for
// the slot of the same name.
class TestM34Protocol : public QObject
{
    Q_OBJECT

private slots:
    void handlerTable();
    void recordMessages_data();
    void recordMessages();
    void spectrumMessage_data();
    void spectrumMessage();
    void spectrumSwappedFloats();
    void tags_data();
    void tags();
    void dispatch();
    void metaObject();
    void commandRequests_data();
    void commandRequests();
    void query8554SharesItsBuffer();
    void outValues();
    void write8352Named();
    void unboundAndUnsupported();
    void readFileRules();
};

void TestM34Protocol::handlerTable()
{
    // The entries are compared position by position, so reordering the table fails the test even
    // when the same ids are present.
    const int order[] = {10002, 10003, 10005, 10004, 10006, 10007, 10010,
                         10011, 10012, 10013, 10014, 10009, 10015, 10016};
    const auto handlers = M34Protocol::messageHandlers();
    // There are 14 expected entries, and the table must have exactly that many.
    QCOMPARE(handlers.size(), std::size(order));
    for (size_t i = 0; i < handlers.size(); ++i)
        QCOMPARE(handlers[i].messageId, order[i]);
    // These ids lie within and just past the handled range but have no entry, so the lookup must
    // find nothing.
    for (int absent : {10001, 10008, 10017, 10018})
        QVERIFY2(!handlerFor(absent), qPrintable(QString::number(absent)));
}

// Every record message: what the record holds for an exact, a short and a long payload.
void TestM34Protocol::recordMessages_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("payloadSize");
    // Each record message with the size of its record in bytes.
    const struct {
        int message;
        int size;
    } records[] = {{10003, 8},     {10005, 42},  {10006, 8220}, {10007, 364}, {10009, 1383},
                   {10012, 20},    {10013, 638}, {10014, 676},  {10016, 259}};
    for (const auto& r : records) {
        // Each record gets three rows. For 10005 (42 bytes) the payload sizes are 42, 37 and 51,
        // named "10005 exact", "10005 short" and "10005 long".
        for (int delta : {0, -5, 9}) {
            const char* what = delta == 0 ? "exact" : delta < 0 ? "short" : "long";
            QTest::addRow("%d %s", r.message, what) << r.message << r.size << r.size + delta;
        }
    }
}

void TestM34Protocol::recordMessages()
{
    QFETCH(int, message);
    QFETCH(int, size);
    QFETCH(int, payloadSize);
    MXXDevice device;
    PostedEvents posted(device);
    // The pattern is seeded with the message id, so each message's payload bytes differ from the
    // others.
    const Bytes payload = pattern(size_t(payloadSize), uint8_t(message));
    // The handler is run on the built frame, and what it posts to the device is recorded. Exactly
    // one event of kind 14 is expected, the same number M34Protocol::type() returns.
    posted.deliver(handlerFor(message), message, payload);
    QCOMPARE(posted.data.size(), 1);
    QCOMPARE(posted.kinds.at(0), 14);

    // The record holds the payload's first bytes; what a short payload lacks is zero.
    Bytes expected(size_t(size), 0);
    // Only as many bytes are copied as both sides have. For 10003 (8 bytes), a 3-byte short
    // payload gives the 3 bytes followed by 5 zeros, and a 17-byte long payload gives its first 8
    // bytes.
    std::copy_n(payload.begin(), std::min(payload.size(), expected.size()), expected.begin());
    Bytes got;
    // A message missing from this switch would leave got empty and fail the comparison below.
    switch (message) {
    case 10003: got = recordBytes<M34_keyboard_data>(posted.data[0]); break;
    case 10005: got = recordBytes<M34_total_data>(posted.data[0]); break;
    case 10006: got = recordBytes<M34_pulse_data>(posted.data[0]); break;
    case 10007: got = recordBytes<M34_status>(posted.data[0]); break;
    case 10009: got = recordBytes<M34_identify_results>(posted.data[0]); break;
    case 10012: got = recordBytes<M34_progress_indication>(posted.data[0]); break;
    case 10013: got = recordBytes<M34_connman_data>(posted.data[0]); break;
    case 10014: got = recordBytes<M34_assay_results>(posted.data[0]); break;
    case 10016: got = recordBytes<M34_message_event>(posted.data[0]); break;
    }
    QCOMPARE(got, expected);

    // And it reaches the one signal that carries its type, and no other.
    M34Protocol p;
    const QMetaObject* mo = p.metaObject();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    int carrying = -1;
    // Starting at methodOffset skips QObject's own methods, so only methods M34Protocol declares
    // are spied on. The index kept is the last method whose first parameter has the variant's
    // type.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        spies.emplace_back(new QSignalSpy(&p, mo->method(i)));
        if (mo->method(i).parameterMetaType(0) == posted.data[0].metaType())
            carrying = int(spies.size()) - 1;
    }
    // At least one signal must carry the record's type; otherwise the check below would pass with
    // every count zero.
    QVERIFY(carrying >= 0);
    QVERIFY(p.receiveData(posted.data[0]));
    for (size_t i = 0; i < spies.size(); ++i)
        QCOMPARE(spies[i]->count(), int(i) == carrying ? 1 : 0);
}

void TestM34Protocol::spectrumMessage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<quint32>("announced");
    QTest::addColumn<quint32>("held");
    QTest::addColumn<int>("cut"); // bytes taken off the payload's end
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("channels");
    // The code is mapped to a spectrum type and a signal: 1→1 spectrumData, 2→4, 3→3, 4→2, 5→5 and
    // 6→6.
    QTest::newRow("live") << 1 << 4u << 4u << 0 << 1 << "spectrumData" << 4;
    QTest::newRow("cs stab, 3 channels") << 2 << 3u << 3u << 0 << 4 << "csStabSpectrumData" << 3;
    QTest::newRow("assay") << 3 << 4u << 4u << 0 << 3 << "assaySpectrumData" << 4;
    QTest::newRow("accumulated") << 4 << 4u << 4u << 0 << 2 << "accumulatedSpectrumData" << 4;
    QTest::newRow("bg calib") << 5 << 4u << 4u << 0 << 5 << "bgCalibSpectrumData" << 4;
    QTest::newRow("ident") << 6 << 4u << 4u << 0 << 6 << "identSpectrumData" << 4;
    // Code 9 still posts a spectrum, with type 0, but receiveData emits none of the spectrum
    // signals for it.
    QTest::newRow("code 9: posted, no signal") << 9 << 4u << 4u << 0 << 0 << "" << 4;
    // With zero channels there is no last channel to clear, and the check loop below runs no
    // iterations.
    QTest::newRow("empty: nothing cleared") << 1 << 0u << 0u << 0 << 1 << "spectrumData" << 0;
    QTest::newRow("one channel") << 1 << 1u << 1u << 0 << 1 << "spectrumData" << 1;
    // An announced count of 1024 with only 5 values present gives 5 channels, so the count is
    // bounded by the payload's length.
    QTest::newRow("count beyond payload") << 1 << 1024u << 5u << 0 << 1 << "spectrumData" << 5;
    // Cutting 2 bytes leaves the fourth value only half present, so it is dropped. That gives 3
    // channels, and the third is the one cleared.
    QTest::newRow("partial last value") << 1 << 4u << 4u << 2 << 1 << "spectrumData" << 3;
}

void TestM34Protocol::spectrumMessage()
{
    QFETCH(int, code);
    QFETCH(quint32, announced);
    QFETCH(quint32, held);
    QFETCH(int, cut);
    QFETCH(int, type);
    QFETCH(QString, signal);
    QFETCH(int, channels);

    MXXDevice device;
    PostedEvents posted(device);
    Bytes payload = spectrumPayload(quint16(code), announced, held);
    // Trims cut bytes off the payload's end; for "partial last value" this takes 142 bytes down to
    // 140.
    payload.resize(payload.size() - size_t(cut));
    posted.deliver(handlerFor(10002), 10002, payload);
    QCOMPARE(posted.data.size(), 1);
    QCOMPARE(posted.kinds.at(0), 14);
    // Spectra travel in the variant as shared_ptr<Spectrum>, not as an M34 record type.
    const auto s = posted.data[0].value<std::tr1::shared_ptr<Spectrum>>();
    QVERIFY(s);
    QCOMPARE(s->spectrumType(), type);
    QCOMPARE(int(s->size()), channels);
    // Every channel as sent but the last one taken, which the device fills with garbage.
    for (int i = 0; i < channels; ++i)
        QCOMPARE(s->data().at(i), i == channels - 1 ? 0u : quint32(10 + i));

    M34Protocol p;
    // SpectrumSpies covers the spectrum signals by name, and valid() confirms each was found
    // before the counts are trusted.
    SpectrumSpies spies(&p);
    QVERIFY(spies.valid());
    QVERIFY(p.receiveData(posted.data[0]));
    for (size_t i = 0; i < spies.size(); ++i)
        QCOMPARE(spies.count(i), signal == spies.name(i) ? 1 : 0);
}

void TestM34Protocol::spectrumSwappedFloats()
{
    Bytes p = spectrumPayload(1, 2, 2);
    // The u16 650 at byte 6 comes back as fwhmCs137 6.5, so that field is read in hundredths.
    wire::writeLE<quint16>(p.data() + 6, 650);
    // The u16 at byte 8 is the sequence number (41).
    wire::writeLE<quint16>(p.data() + 8, 41);
    wire::writeLE<float>(p.data() + 14, 2.5f);
    // The u32 at byte 20 reads back as deviceInt2 and the one at byte 24 as deviceInt1, so the
    // integer pair is mapped in reverse order as well.
    wire::writeLE<quint32>(p.data() + 20, 20);
    wire::writeLE<quint32>(p.data() + 24, 24);
    wire::writeLE<float>(p.data() + 28, 7.25f);
    // All ones at byte 56 reads back as deviceInt6 −1, so that field is taken as a signed 32-bit
    // value.
    wire::writeLE<quint32>(p.data() + 56, 0xFFFFFFFF);
    wire::writeLE<quint32>(p.data() + 104, 104);
    // The u64 values at bytes 108 and 116 are the clock time and live time. The u16 at byte 124 is
    // the total count (4660).
    wire::writeLE<quint64>(p.data() + 108, 1000);
    wire::writeLE<quint64>(p.data() + 116, 990);
    wire::writeLE<quint16>(p.data() + 124, 4660);
    MXXDevice device;
    PostedEvents posted(device);
    posted.deliver(handlerFor(10002), 10002, p);
    const auto s = posted.data.value(0).value<std::tr1::shared_ptr<Spectrum>>();
    QVERIFY(s);
    // The other way round from M52: byte 14 is the first float, byte 28 the second.
    QCOMPARE(s->deviceFloat1(), 2.5f);
    QCOMPARE(s->deviceFloat2(), 7.25f);
    QCOMPARE(s->deviceInt1(), 24);
    QCOMPARE(s->deviceInt2(), 20);
    QCOMPARE(s->deviceInt6(), -1);
    QCOMPARE(s->deviceInt7(), 104);
    QCOMPARE(s->fwhmCs137(), 6.5f);
    QCOMPARE(s->sequenceNum(), 41u);
    QCOMPARE(s->clockTime(), 1000ull);
    QCOMPARE(s->liveTime(), 990ull);
    QCOMPARE(s->totalCount(), 4660u);
    // The two held channels were 10 and 11, and the second is cleared as the last channel, leaving
    // {10, 0}.
    QCOMPARE(s->data(), (DataType{10, 0}));
}

void TestM34Protocol::tags_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("value");
    // message 0: the list is handed to receiveData directly.
    QTest::newRow("10004 from the wire") << 10004 << "" << "" << "total20HzData" << -1;
    // The payload "03000000 99" gives 3: only the first four little-endian bytes count, and the
    // trailing byte is ignored.
    QTest::newRow("10010 from the wire") << 10010 << "" << "" << "lightSensorMonoData" << 3;
    QTest::newRow("10011 from the wire") << 10011 << "" << "" << "alarmData" << 3;
    QTest::newRow("10015 from the wire") << 10015 << "" << "" << "csStabResultsData" << 3;
    // Tags are matched without regard to case.
    QTest::newRow("ALARMS in capitals") << 0 << "ALARMS" << "7" << "alarmData" << 7;
    // The text 4294967295 is taken as 32 bits and arrives as the int −1.
    QTest::newRow("all 32 bits") << 0 << "alarms" << "4294967295" << "alarmData" << -1;
    // Text that is not a number yields the value 0, and the signal still fires.
    QTest::newRow("no number") << 0 << "alarms" << "seven" << "alarmData" << 0;
    // These tags are accepted (receiveData returns true), yet no signal fires, connmanData
    // included.
    QTest::newRow("connman is no tag here") << 0 << "connman" << "4" << "" << 0;
    QTest::newRow("bt_manager is no tag here") << 0 << "bt_manager" << "4" << "" << 0;
}

void TestM34Protocol::tags()
{
    QFETCH(int, message);
    QFETCH(QString, tag);
    QFETCH(QString, number);
    QFETCH(QString, signal);
    QFETCH(int, value);

    // Rows with message 0 hand this list to receiveData directly. The wire rows replace it with
    // the event the handler posted.
    QVariant v = QVariant::fromValue(QStringList{tag, number});
    if (message != 0) {
        MXXDevice device;
        PostedEvents posted(device);
        // The u32 0xFFFFFFFF for 10004, and the u32 3 plus one extra byte for the other three
        // messages.
        const Bytes payload = message == 10004 ? hex("FFFFFFFF") : hex("03000000 99");
        posted.deliver(handlerFor(message), message, payload);
        QCOMPARE(posted.kinds.value(0), 14);
        v = posted.data.value(0);
    }
    M34Protocol p;
    const char* all[] = {"alarmData", "total20HzData", "lightSensorMonoData", "csStabResultsData"};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char* name : all) {
        // indexOfSignal needs the full normalized signature, hence the appended "(int)".
        const int idx = p.metaObject()->indexOfSignal((QByteArray(name) + "(int)").constData());
        QVERIFY(idx >= 0);
        spies.emplace_back(new QSignalSpy(&p, p.metaObject()->method(idx)));
    }
    QSignalSpy connman(&p, &M34Protocol::connmanData);
    QVERIFY(p.receiveData(v)); // a tag list is taken whatever its tag
    for (size_t i = 0; i < std::size(all); ++i) {
        QCOMPARE(spies[i]->count(), signal == all[i] ? 1 : 0);
        if (signal == all[i])
            QCOMPARE(spies[i]->at(0).at(0).toInt(), value);
    }
    // No row, tag or wire, ever reaches connmanData.
    QCOMPARE(connman.count(), 0);
}

void TestM34Protocol::dispatch()
{
    M34Protocol p;
    QSignalSpy connman(&p, &M34Protocol::connmanData);
    QSignalSpy assay(&p, &M34Protocol::assayResultsData);

    // Nothing but tag lists and this family's own records and spectra is taken: not another
    // family's record of the same kind, not a plain value, not a text that converts to a list.
    const QVariant refused[] = {
        QVariant(),
        QVariant::fromValue(std::tr1::shared_ptr<M52_total_data>(new M52_total_data)),
        QVariant::fromValue(5),
        QVariant::fromValue(QString("alarms")),
    };
    for (QVariant v : refused)
        QVERIFY2(!p.receiveData(v), v.typeName());

    // The connection manager is a record that every receiver shares.
    std::tr1::shared_ptr<M34_connman_data> record(new M34_connman_data);
    QVariant event = QVariant::fromValue(record);
    QVERIFY(p.receiveData(event));
    QCOMPARE(connman.size(), 1);
    // The signal's argument is the very object passed in: the pointers are equal, so the record is
    // not copied.
    QCOMPARE(connman.at(0).at(0).value<std::tr1::shared_ptr<M34_connman_data>>().get(),
             record.get());

    // No split by assay code: a code of 1200 is delivered as it came.
    std::tr1::shared_ptr<M34_assay_results> a(new M34_assay_results);
    // The first two bytes hold the assay code; 1200 is written there as a little-endian u16.
    wire::writeLE<quint16>(a->bytes, 1200);
    QVariant av = QVariant::fromValue(a);
    QVERIFY(p.receiveData(av));
    QCOMPARE(assay.count(), 1);
    // The code bytes are unchanged after dispatch.
    QCOMPARE(wire::readLE<quint16>(a->bytes), quint16(1200));
}

void TestM34Protocol::metaObject()
{
    M34Protocol p;
    QCOMPARE(p.type(), 14);
    const QMetaObject* mo = p.metaObject();
    QCOMPARE(mo->className(), "M34Protocol");
    // M34Protocol itself declares 19 methods: spectrumData first, connmanData at position 11 and
    // messageData at position 18. Reordering the signal declarations shifts these positions.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 19);
    QCOMPARE(mo->method(mo->methodOffset()).name(), QByteArray("spectrumData"));
    QCOMPARE(mo->method(mo->methodOffset() + 11).methodSignature(),
             QByteArray("connmanData(std::tr1::shared_ptr<M34_connman_data>)"));
    QCOMPARE(mo->method(mo->methodOffset() + 18).name(), QByteArray("messageData"));
    // These two signals must not exist on this family's class.
    QVERIFY(mo->indexOfSignal("onflyAssayResultsData(std::tr1::shared_ptr<M34_assay_results>)") < 0);
    QVERIFY(mo->indexOfSignal("btManagerData(int)") < 0);
    // Each record type must be registered with Qt's metatype system under exactly this name.
    for (const char* name : {"std::tr1::shared_ptr<M34_spectrum_data>",
                             "std::tr1::shared_ptr<M34_status>",
                             "std::tr1::shared_ptr<M34_connman_data>",
                             "std::tr1::shared_ptr<M34_message_event>"})
        QVERIFY2(QMetaType::fromName(name).isValid(), name);

    // bind and unbind each emit bindStateChanged once, so two emissions are expected.
    QSignalSpy bound(&p, &Protocol::bindStateChanged);
    p.bind(7777, nullptr); // not an open connection: the registrations have no effect
    QCOMPARE(p.type(), 14);
    p.unbind();
    // After unbind the handle is −1, the value unboundAndUnsupported shows being sent when
    // unbound.
    QCOMPARE(p.handle(), -1);
    QCOMPARE(bound.count(), 2);
}

// --- command methods ---------------------------------------------------------------------

// The M34 command methods besides the shared ones, with their expected frames.
const std::vector<MethodCase<M34Protocol>>& methodCases()
{
    // This is built once, on first use, from the shared cases plus the M34-only ones. Each case
    // holds a row name, the call, the command id and the exact request bytes. Values go out
    // little-endian: −2 as FEFFFFFF and 1.0f as 0000803F. For write8350, 258 is the u16 0201,
    // "abc" is padded with 13 zeros to a 16-byte field, and 4 zero bytes follow, 22 bytes in all.
    // write8429 pads its 8 characters to 255 bytes.
    static const std::vector<MethodCase<M34Protocol>> cases = joinCases<M34Protocol>(
        sharedMethodCases<M34Protocol>(),
        {
            {"setDataMask 0xFFFF", [](M34Protocol& p) { return p.setDataMask(0xFFFF); }, 8016,
             hex("FFFF0000")},
            {"setDataRecording 1", [](M34Protocol& p) { return p.setDataRecording(1); }, 8311,
             hex("01000000 00000000")},
            {"write8205", [](M34Protocol& p) { return p.write8205(-2); }, 8205,
             hex("FEFFFFFF 00000000")},
            {"write8309", [](M34Protocol& p) { return p.write8309(9); }, 8309, hex("09000000")},
            {"exec8610", [](M34Protocol& p) { return p.exec8610(); }, 8610, {}},
            {"write8546", [](M34Protocol& p) { return p.write8546(1.0f); }, 8546,
             hex("0000803F")},
            {"write8545", [](M34Protocol& p) { return p.write8545(1, -1, 2.0f); }, 8545,
             cat({hex("01000000 FFFFFFFF 00000040"), zeros(28)})},
            {"query8554", [](M34Protocol& p) { return p.query8554(0x01020304, 5, nullptr); },
             8554, cat({hex("04030201 05000000"), zeros(32)})},
            {"write8350 abc 258",
             [](M34Protocol& p) { return p.write8350("abc", 258, nullptr); }, 8350,
             cat({hex("0201"), text("abc"), zeros(13), zeros(4)})},
            {"write8429 text", [](M34Protocol& p) { return p.write8429("run/stab"); }, 8429,
             cat({text("run/stab"), zeros(247)})},
            {"write8420", [](M34Protocol& p) { return p.write8420(7, 8); }, 8420,
             hex("07000000 08000000")},
            {"query8540 record",
             [](M34Protocol& p) {
                 // The record lives only inside the lambda; the expected bytes are rebuilt from
                 // the same seed, so the request must be the caller's 116 bytes unchanged.
                 const Bytes record = pattern(116, 3);
                 return p.query8540(record.data(), nullptr);
             },
             8540, pattern(116, 3)},
            {"writeParams 708",
             [](M34Protocol& p) {
                 // writeParams sends the caller's 708-byte block as command 8202.
                 const Bytes block = pattern(708, 1);
                 return p.writeParams(block.data());
             },
             8202, pattern(708, 1)},
        });
    // A reference to the static vector is returned, so the indexes in the _data rows stay valid in
    // commandRequests.
    return cases;
}

void TestM34Protocol::commandRequests_data()
{
    // addMethodRows adds one row per case, carrying the case's index in the column fetched below.
    addMethodRows(methodCases());
}

void TestM34Protocol::commandRequests()
{
    QFETCH(int, index);
    // The index picks the same case again from the static vector, and checkMethodCase then
    // compares the command and request bytes it sent.
    checkMethodCase(methodCases()[size_t(index)]);
}

// The request goes out as built; the reply lands in the same 40 bytes and its u32 at byte 12
// comes back, 0 when the device did not answer.
void TestM34Protocol::query8554SharesItsBuffer()
{
    M34Protocol p;
    // Binding gives the protocol handle 5; each ScriptedTransact in the scopes below answers the
    // transactions made while it exists.
    p.bind(5, nullptr);
    {
        ScriptedTransact seam;
        ScriptedAnswer a;
        // A 40-byte reply with 4711 at byte 12; the other bytes differ so that a read from the
        // wrong offset would show.
        a.reply = pattern(40, 0x50);
        wire::writeLE<quint32>(a.reply.data() + 12, 4711);
        seam.answers.push_back(a);
        int out = -1;
        QVERIFY(p.query8554(1, 2, &out));
        QCOMPARE(out, 4711);
        QCOMPARE(seam.sent.at(0).payload, cat({hex("01000000 02000000"), zeros(32)}));
        // The reply room offered is the request's own 40 bytes.
        QCOMPARE(seam.sent.at(0).reply_capacity, 40);
    }
    {
        ScriptedTransact seam;
        // On a time-out the call returns false and the out value is set to 0, not left at −1.
        seam.answers.push_back(support::scriptedTimeout());
        int out = -1;
        QVERIFY(!p.query8554(1, 2, &out));
        QCOMPARE(out, 0);
    }
    {
        // A short reply leaves the rest of the request: byte 12 is still its zero.
        ScriptedTransact seam;
        ScriptedAnswer a;
        // Only 8 bytes come back, so byte 12 still holds the request's zero from its 32 padding
        // bytes. The call returns true and the result is 0.
        a.reply = hex("FFFFFFFF FFFFFFFF");
        seam.answers.push_back(a);
        int out = -1;
        QVERIFY(p.query8554(1, 2, &out));
        QCOMPARE(out, 0);
    }
}

void TestM34Protocol::outValues()
{
    M34Protocol p;
    p.bind(3, nullptr);
    {
        ScriptedTransact seam;
        seam.answers.push_back(support::scriptedTimeout());
        int first = 77, second = 77;
        // Both out values are cleared from 77 to 0 when the device does not answer.
        QVERIFY(!p.read8017(&first, &second));
        QCOMPARE(first, 0);
        QCOMPARE(second, 0);
    }
    {
        ScriptedTransact seam;
        ScriptedAnswer a;
        // Two u16 values: FFFF comes out as 65535 rather than −1, and 0200 comes out as 2.
        a.reply = hex("FFFF 0200");
        seam.answers.push_back(a);
        int first = 0, second = 0;
        QVERIFY(p.read8017(&first, &second));
        QCOMPARE(first, 65535); // zero-extended
        QCOMPARE(second, 2);
    }
    {
        // The status byte comes back where the family has one, also with a refusal.
        ScriptedTransact seam;
        ScriptedAnswer refused;
        // The device refuses with status 4: write8350 returns false, yet the status still reaches
        // the caller.
        refused.status = 4;
        seam.answers.push_back(refused);
        quint32 status = 0;
        QVERIFY(!p.write8350("x", 1, &status));
        QCOMPARE(status, 4u);
    }
}

void TestM34Protocol::write8352Named()
{
    // The caller's record: the spectrum payload without its code.
    Bytes record(124 + 4 * 3, 0);
    wire::writeLE<quint32>(record.data(), 3);
    wire::writeLE<quint64>(record.data() + 106, 0x1122334455667788ull);
    wire::writeLE<quint64>(record.data() + 114, 9);
    for (int i = 0; i < 3; ++i)
        wire::writeLE<quint32>(record.data() + 124 + 4 * i, quint32(10 + i));
    M34Protocol p;
    p.bind(3, nullptr);
    {
        ScriptedTransact seam;
        // The arguments are the record, the name "bg", the u16 5 and the u32 0x01020304.
        QVERIFY(p.write8352(record.data(), "bg", 5, 0x01020304, nullptr));
        QCOMPARE(seam.sent.size(), size_t(1));
        QCOMPARE(seam.sent[0].command, 8352);
        const Bytes& sent = seam.sent[0].payload;
        // The 4270-byte request has the u16 at 0, the name from byte 2, the u32 at 18, the channel
        // count at 50, both times at 156 and channel values from 174. That leaves 4270 − 174 =
        // 4096 bytes, room for 1024 channels.
        Bytes expected(4270, 0);
        wire::writeLE<quint16>(expected.data(), 5);
        expected[2] = 'b';
        expected[3] = 'g';
        wire::writeLE<quint32>(expected.data() + 18, 0x01020304);
        wire::writeLE<quint32>(expected.data() + 50, 3);
        std::copy_n(record.begin() + 106, 16, expected.begin() + 156);
        std::copy_n(record.begin() + 124, 12, expected.begin() + 174);
        QCOMPARE(sent, expected);
    }
    {
        // 1025 channels is one more than the request has room for: the call returns false and
        // nothing is sent.
        Bytes big(124 + 4 * 1025, 0);
        wire::writeLE<quint32>(big.data(), 1025);
        ScriptedTransact seam;
        QVERIFY(!p.write8352(big.data(), "x", 0, 0, nullptr));
        QVERIFY(seam.sent.empty());
    }
}

void TestM34Protocol::unboundAndUnsupported()
{
    M34Protocol p;
    {
        ScriptedTransact seam;
        // The call fails without any transaction reaching the seam.
        QVERIFY(!p.unsupportedCommand());
        QVERIFY(seam.sent.empty());
        p.setDataMask(0xFFFF);
        // Commands still go out while unbound, with handle −1 as their id.
        QCOMPARE(seam.sent.at(0).id, -1); // unbound: handle -1
    }
    // Without the seam the library refuses handle -1.
    QVERIFY(!p.restart());
}

// The family's rules of the shared stored-data read (its bounds are the core's, tested there):
// its own three rows, bytesRead left alone until the object was selected, a chunk's status
// byte not read, and the first chunk kept when a later one fails.
void TestM34Protocol::readFileRules()
{
    using namespace support;
    M34Protocol p;
    p.bind(9, nullptr);
    // The buffer starts as 300 bytes of 0xCC, so any byte the read did not write is recognisable.
    std::vector<uint8_t> buffer(300, 0xCC);
    const Bytes a(100, 'a');

    {
        ScriptedTransact seam;
        // The script opens object 0x77, selects it with the values 3, 4 and 5, returns one
        // 100-byte chunk, then an empty chunk, which ends the read.
        seam.answers = {storedOpened(0x77), storedSelected(3, 4, 5), storedChunk(a, 100),
                        storedChunk({}, 0)};
        int o1 = -7, o2 = -7, o3 = -7, read = -7;
        // The arguments include the caller's capacity of 200 bytes and pointers for the three
        // selected values and the byte count.
        QVERIFY(p.readFile(8, 1, 0, 0, 0, 0, &o1, &o2, &o3, buffer.data(), 200, &read));
        QCOMPARE(read, 100);
        // The three values come back in order as 3, 4 and 5, combined here into 345.
        QCOMPARE(o1 * 100 + o2 * 10 + o3, 345);
        QCOMPARE(seam.sent.size(), size_t(4));
        QCOMPARE(seam.sent[0].command, 8410);
        QCOMPARE(seam.sent[0].payload, hex("00000000"));
        QCOMPARE(seam.sent[0].timeout_ms, 3000);
        QCOMPARE(seam.sent[1].command, 8411);
        // The select request holds 8 and 1 as u32, padded with 60 zeros to 68 bytes, and allows 20
        // seconds.
        QCOMPARE(seam.sent[1].payload,
                 cat({hex("08000000 01000000"), zeros(60)}));
        QCOMPARE(seam.sent[1].timeout_ms, 20000);
        QCOMPARE(seam.sent[2].command, 8412);
        // Each chunk request holds the offset, the opened object and 1. The second asks from
        // offset 100 (0x64) after the first 100 bytes arrived.
        QCOMPARE(seam.sent[2].payload, hex("00000000 77000000 01000000"));
        QCOMPARE(seam.sent[2].reply_capacity, 8178);
        QCOMPARE(seam.sent[3].payload, hex("64000000 77000000 01000000"));
    }
    // The failure is tried at the open (step 0) and at the select (step 1), once as a time-out and
    // once as a refusal.
    for (const ScriptedAnswer& failure : {scriptedTimeout(), scriptedRefused()}) {
        // Opening or selecting fails: the values are 0, bytesRead is as it was.
        for (int step = 0; step < 2; ++step) {
            ScriptedTransact seam;
            if (step == 1)
                seam.answers.push_back(storedOpened(1));
            seam.answers.push_back(failure);
            int o1 = -7, o2 = -7, o3 = -7, read = -7;
            QVERIFY(!p.readFile(8, 1, 0, 0, 0, 0, &o1, &o2, &o3, buffer.data(), 200, &read));
            // OR-ing the three values tests that each was set to 0.
            QCOMPARE(o1 | o2 | o3, 0);
            // bytesRead keeps −7 because the object was never selected.
            QCOMPARE(read, -7);
        }
    }
    {
        // A chunk reply whose status byte is set but whose result is 0 still counts.
        ScriptedAnswer odd = storedChunk(a, 100, 2);
        // With the status-byte check off in the script, the chunk's result alone decides whether
        // it counts.
        odd.refused_on_status = false;
        ScriptedTransact seam;
        seam.answers = {storedOpened(1), storedSelected(1, 0, 0), odd, storedChunk({}, 0)};
        int read = -7;
        QVERIFY(p.readFile(8, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, buffer.data(), 200,
                           &read));
        QCOMPARE(read, 100);
    }
    {
        // The caller's capacity bounds the object: a chunk that would run past it is refused.
        std::fill(buffer.begin(), buffer.end(), 0xCC);
        ScriptedTransact seam;
        seam.answers = {storedOpened(1), storedSelected(1, 0, 0), storedChunk(a, 100),
                        storedChunk(a, 100)};
        int read = -7;
        // Capacity 150: the second 100-byte chunk would end at 200, so the call returns false and
        // neither byte 100 nor byte 150 is written.
        QVERIFY(!p.readFile(8, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, buffer.data(), 150,
                            &read));
        QCOMPARE(read, 0);
        QCOMPARE(buffer[100], uint8_t(0xCC));
        QCOMPARE(buffer[150], uint8_t(0xCC));
    }
    {
        // The second chunk times out: false, bytesRead 0, the first chunk in the buffer.
        std::fill(buffer.begin(), buffer.end(), 0xCC);
        ScriptedTransact seam;
        // After one good chunk, the second request times out.
        seam.answers = {storedOpened(1), storedSelected(1, 0, 0), storedChunk(a, 100),
                        scriptedTimeout()};
        int read = -7;
        QVERIFY(!p.readFile(8, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, buffer.data(), 200,
                            &read));
        QCOMPARE(read, 0);
        // The first chunk stays in the buffer while bytesRead is 0; byte 100 onward is untouched.
        QCOMPARE(buffer[99], uint8_t('a'));
        QCOMPARE(buffer[100], uint8_t(0xCC));
    }
}

// Runs the test object under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestM34Protocol)
#include "tst_m34_protocol.moc"
