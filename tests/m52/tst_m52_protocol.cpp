// M52Protocol without a device: its records and their accessors, the spectrum builder, the
// message handlers (called with frames, their posted payloads caught at the device object),
// receiveData's dispatch, and every command method's request bytes through the transaction
// seam, including the stored-data read with its fault cases.
#include <QtTest>

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "devlink/device.h"
#include "device/MXXDevice.h"
#include "device/MXXDeviceEvent.h"
#include "protocols/M52Protocol.h"
#include "support_qt/posted_events.h"
#include "support_qt/spectrometer_requests.h"
#include "support_qt/spectrum_spies.h"

// A record of another family with the same shape as M52_total_data.
struct M30_total_data : RecordBlock<50> {};
// Registered so a record of another family, built on the same 50-byte RecordBlock as
// M52_total_data, can travel in a QVariant; foreignPayloads uses it to show that receiveData picks
// payloads by their type, not by their size.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M30_total_data>)

namespace {

using Bytes = std::vector<uint8_t>;

// Each writer stores a little-endian value at a byte offset and does no bounds check, so the
// caller must size the buffer first.
void putU16(Bytes& b, size_t off, quint16 v) { wire::writeLE<quint16>(b.data() + off, v); }
void putU32(Bytes& b, size_t off, quint32 v) { wire::writeLE<quint32>(b.data() + off, v); }
void putU64(Bytes& b, size_t off, quint64 v) { wire::writeLE<quint64>(b.data() + off, v); }
void putF32(Bytes& b, size_t off, float v) { wire::writeLE<float>(b.data() + off, v); }

// A spectrum message payload: code, n announced, `held` channel values i + 1.
Bytes spectrumPayload(quint16 code, quint32 announced, quint32 held)
{
    // The layout is a 126-byte header followed by `held` 32-bit channel values. For example, held
    // 3 gives 126 + 12 = 138 bytes. `announced` is written separately, so a test can claim more or
    // fewer channels than the payload carries.
    Bytes p(126 + 4 * size_t(held), 0);
    putU16(p, 0, code);
    putU32(p, 2, announced);
    for (quint32 i = 0; i < held; ++i)
        putU32(p, 126 + 4 * size_t(i), i + 1);
    return p;
}

FrameHandler handlerFor(int message)
{
    // Looks up the M52 registration for one message id. The result tests false for ids that have
    // no handler, such as 10001 and 10008.
    return handlerFor(M52Protocol::messageHandlers(), message);
}

// --- the transaction seam --------------------------------------------------------------

struct Sent {
    int id = 0;
    int command = 0;
    Bytes payload;
    // The capacity the protocol offered for the reply. readFileRequests expects 8178 for a chunk
    // request, which is the 8-byte header plus 8170 data bytes.
    int replyCapacity = 0;
};

// One scripted answer of the seam.
struct Answer {
    // A nonzero result is returned as it is. Only results 0 and 1 let the hook write the status
    // and the reply; any other result (a timeout is 255) leaves every output untouched.
    int result = 0;
    // With result 0, a nonzero status still makes the hook return 1. resultMapping uses this to
    // show a refusal whose status still reaches the caller.
    int status = 0;
    Bytes reply;         // copied when it fits the capacity (else its prefix)
    // When false, the caller's status variable keeps whatever it held before the call.
    bool statusSet = true;
};

// Records every transaction in the order it was made, and plays back the scripted answers first
// in, first out.
struct Seam {
    std::vector<Sent> sent;
    std::deque<Answer> answers; // empty: result 0, no reply
};
// Points at the seam of the live SeamScope and is null outside any scope.
Seam* g_seam = nullptr;

// Its parameters match the transact hook that device_set_transact_hook installs. The `user`
// pointer is the Seam that SeamScope passes in. Unnamed parameters are ignored.
int seamHook(void* user, int id, int command, int, const void* payload, int payload_length,
             void* reply, int reply_capacity, int* reply_length, int*, int* reply_status, int,
             int)
{
    Seam& s = *static_cast<Seam*>(user);
    Sent rec;
    rec.id = id;
    rec.command = command;
    // A null or empty request payload is recorded as an empty byte vector, not skipped. This is
    // why the expected payloads of argument-less commands compare equal to an empty Bytes.
    if (payload && payload_length > 0)
        rec.payload.assign(static_cast<const uint8_t*>(payload),
                           static_cast<const uint8_t*>(payload) + payload_length);
    rec.replyCapacity = reply_capacity;
    s.sent.push_back(rec);
    Answer a;
    // When the script runs out, a default Answer applies: result 0, status 0 and no reply. The
    // call then succeeds with untouched outputs, which is all that fire-and-check tests such as
    // write8352Named need.
    if (!s.answers.empty()) {
        a = s.answers.front();
        s.answers.pop_front();
    }
    if (a.result == 0 || a.result == 1) {
        if (reply_status && a.statusSet)
            *reply_status = a.status;
        // reply_length is written only when a reply is copied. An Answer with an empty reply
        // leaves the length unset, and readFile treats that as a fault ("reply without payload").
        if (reply && !a.reply.empty()) {
            // An oversized reply is cut to the offered capacity. For example, the 9000-byte chunk
            // plus its 8-byte header becomes 8178 copied bytes with reply_length 8178.
            const size_t n = std::min(a.reply.size(), size_t(reply_capacity));
            std::memcpy(reply, a.reply.data(), n);
            if (reply_length)
                *reply_length = int(n);
        }
    }
    // Example: result 0 with status 4 returns 1, result 255 returns 255, and result 0 with status
    // 0 returns 0.
    return a.result != 0 ? a.result : (a.status != 0 ? 1 : 0);
}

// Installs the hook for exactly the lifetime of one block, so scripted answers and recorded
// requests cannot leak between cases. The destructor body removes the hook before the `seam`
// member is destroyed, so the hook never sees a dead Seam. A protocol bound outside the scope
// still goes through the hook while the scope lives, as readOutValues shows.
class SeamScope
{
public:
    SeamScope() { g_seam = &seam; device_set_transact_hook(seamHook, &seam); }
    ~SeamScope() { device_set_transact_hook(nullptr, nullptr); g_seam = nullptr; }
    Seam seam;
};

using namespace spectrometer_test;

// The M52 command methods besides the shared ones, with their expected frames.
const std::vector<MethodCase<M52Protocol>>& methodCases()
{
    // Built once as a static and indexed by position in commandRequests. Each row holds a label,
    // the call, the expected command id and the exact request bytes: the shared spectrometer cases
    // first, then the M52-only ones. In write8350, 0x10001 shows up as 16-bit 1 ("0100"), the name
    // fills a 16-byte zero-padded field (5 + 11), and 9 follows as 32 bits. write8551 sends 1.0f
    // as 0000803F followed by 64 zero bytes. write8573 puts its text in a 32-byte field (4 + 28).
    static const std::vector<MethodCase<M52Protocol>> cases = joinCases<M52Protocol>(
        sharedMethodCases<M52Protocol>(),
        {
            {"setDataMask 0xFFFF", [](M52Protocol& p) { return p.setDataMask(0xFFFF); }, 8016,
             hex("FF FF 00 00 00 00 00 00")},
            {"setDataRecording 1", [](M52Protocol& p) { return p.setDataRecording(1); }, 8311,
             hex("01 00 00 00")},
            {"setDataRecording 0", [](M52Protocol& p) { return p.setDataRecording(0); }, 8311,
             hex("00 00 00 00")},
            {"write8350",
             [](M52Protocol& p) { return p.write8350("Cs137", 0x10001, 9, nullptr); }, 8350,
             cat({hex("0100"), text("Cs137"), zeros(11), hex("0900 0000")})},
            {"write8565 a c b", [](M52Protocol& p) { return p.write8565(1, 2, 3, nullptr); },
             8565, cat({hex("01000000 03000000 02000000"), zeros(252)})},
            {"write8551", [](M52Protocol& p) { return p.write8551(1.0f); }, 8551,
             cat({hex("0000803F"), zeros(64)})},
            {"write8573", [](M52Protocol& p) { return p.write8573(2, "name"); }, 8573,
             cat({hex("02000000"), text("name"), zeros(28)})},
        });
    return cases;
}

// The stored-data read, scripted: one chunk reply.
Answer chunk(const Bytes& data, quint32 lengthField, int result = 0, int status = 0)
{
    Answer a;
    a.result = result;
    a.status = status;
    a.reply = Bytes(8 + data.size(), 0);
    wire::writeLE<quint32>(a.reply.data(), lengthField);
    std::copy(data.begin(), data.end(), a.reply.begin() + 8);
    return a;
}

// The open reply carries the transfer id at offset 4. readFileRequests shows that id copied into
// bytes 4 to 7 of every chunk request.
Answer opened(quint32 transferId)
{
    Answer a;
    a.reply = Bytes(8, 0);
    wire::writeLE<quint32>(a.reply.data() + 4, transferId);
    return a;
}

// Three 32-bit values at offsets 4, 8 and 12 of a 68-byte reply. readFile hands them back through
// its three int outputs, which are 3, 4, 5 in readFile_data.
Answer selected(quint32 v1, quint32 v2, quint32 v3)
{
    Answer a;
    a.reply = Bytes(68, 0);
    wire::writeLE<quint32>(a.reply.data() + 4, v1);
    wire::writeLE<quint32>(a.reply.data() + 8, v2);
    wire::writeLE<quint32>(a.reply.data() + 12, v3);
    return a;
}

Answer timeout()
{
    Answer a;
    // Result 255 makes seamHook write neither the status nor the reply, so this answer models
    // silence from the device.
    a.result = 255;
    return a;
}

} // namespace

// Required so that QList<Answer> can be a QTest data column in readFile_data.
Q_DECLARE_METATYPE(Answer)

class TestM52Protocol : public QObject
{
    Q_OBJECT

private slots:
    void recordSizesAndFields();
    void surveyRecord();
    void surveyIndexCount_data();
    void surveyIndexCount();
    void spectrumChannels_data();
    void spectrumChannels();
    void spectrumHeader();
    void handlersPost();
    void metatypesAndType();
    void tags_data();
    void tags();
    void tagListOddShapes();
    void spectraBySignal_data();
    void spectraBySignal();
    void assayRule_data();
    void assayRule();
    void foreignPayloads();
    void commandRequests_data();
    void commandRequests();
    void resultMapping();
    void readOutValues();
    void write8352Named();
    void unboundAndUnsupported();
    void readFile_data();
    void readFile();
    void readFileRequests();
};

void TestM52Protocol::recordSizesAndFields()
{
    // The sizes pin the wire layouts. A changed field width would move every offset the tests
    // below write to.
    QCOMPARE(sizeof(M52_total_data), size_t(50));
    QCOMPARE(sizeof(M52_status), size_t(372));
    QCOMPARE(sizeof(M52_pulse_data), size_t(8220));
    QCOMPARE(sizeof(M52_identify_results), size_t(1463));
    QCOMPARE(sizeof(M52_assay_results), size_t(688));
    QCOMPARE(sizeof(M52_message_event), size_t(259));

    // The total record holds cps at offset 2, nps at 14, dose rate at 22 and the unit as a float
    // at 38, whose value is truncated to an int.
    Bytes t(50, 0);
    putU32(t, 2, 4000000000u);
    putU32(t, 14, 12);
    putF32(t, 22, 123.5f);
    putF32(t, 38, 2.9f);
    M52_total_data total;
    total.assign(t.data(), t.size());
    QCOMPARE(total.cps(), 4000000000u);
    QCOMPARE(double(total.cps()), 4.0e9); // read as unsigned, never negative
    QCOMPARE(total.nps(), 12u);
    QCOMPARE(total.dose_rate(), 123.5f);
    QCOMPARE(total.doseUnit(), 2); // 2.9 truncates to R

    Bytes s(372, 0);
    // The status record holds error flags at 0, recording at 48, and latitude and longitude at 182
    // and 186.
    putU16(s, 0, 0x0404);
    putU32(s, 48, 1);
    putF32(s, 182, 50.5f);
    putF32(s, 186, -3.25f);
    M52_status status;
    status.assign(s.data(), s.size());
    QCOMPARE(status.error_flags(), quint16(0x0404));
    QCOMPARE(status.recording(), 1u);
    QCOMPARE(status.latitude(), 50.5f);
    QCOMPARE(status.longitude(), -3.25f);
    QVERIFY(!status.hasPosition()); // gps_valid 0: no position, whatever the fields hold
    status.set_gps_valid(1);
    QVERIFY(status.hasPosition());

    // A short payload leaves the rest of the record zero.
    M52_total_data shortTotal;
    // Filling with 0xEE first proves that assign zeroes the tail itself. A leftover byte would
    // otherwise show as 0xEE, not 0.
    std::memset(shortTotal.bytes, 0xEE, sizeof shortTotal.bytes);
    // Only 20 bytes arrive, so cps (bytes 2 to 5) is read, while the dose rate at 22 lies past the
    // copy and reads zero.
    shortTotal.assign(t.data(), 20);
    QCOMPARE(shortTotal.cps(), 4000000000u);
    QCOMPARE(shortTotal.dose_rate(), 0.0f);
    QCOMPARE(shortTotal.bytes[49], uint8_t(0));
}

void TestM52Protocol::surveyRecord()
{
    SurveyRecord r;
    // The survey record is 5352 bytes. Time sits at 4, the raw point count at 8 and the dose unit
    // at 12. Count rates start at 556 and dose rates at 1516, both four bytes per point. Point
    // entries are 60 bytes each from 1760, with valid at +0, latitude +4, longitude +12 and
    // altitude +20.
    Bytes b(5352, 0);
    putU32(b, 4, 1700000000u);
    putU32(b, 8, 999); // more than the record holds
    wire::writeLE<qint32>(b.data() + 12, 1);
    putU32(b, 556 + 4 * 59, 77);
    putF32(b, 1516 + 4 * 2, 8.5f);
    wire::writeLE<qint32>(b.data() + 1760 + 60 * 3, 1);
    wire::writeLE<double>(b.data() + 1764 + 60 * 3, 48.1);
    wire::writeLE<double>(b.data() + 1772 + 60 * 3, 11.5);
    wire::writeLE<double>(b.data() + 1780 + 60 * 59, 512.0);
    r.assign(b.data(), b.size());
    QCOMPARE(r.time(), 1700000000u);
    QCOMPARE(r.point_count(), 999u);
    // point_count returns the raw 999, while pointCount clamps it to the 60 points the record can
    // hold.
    QCOMPARE(r.pointCount(), 60);
    QCOMPARE(r.dose_unit(), 1);
    QCOMPARE(r.count_rate(59), 77u);
    QCOMPARE(r.dose_rate(2), 8.5f);
    QCOMPARE(r.point_valid(3), 1);
    QCOMPARE(r.latitude(3), 48.1);
    QCOMPARE(r.longitude(3), 11.5);
    QCOMPARE(r.altitude(59), 512.0);
    // Outside the 60 points nothing is read.
    QCOMPARE(r.count_rate(60), 0u);
    QCOMPARE(r.altitude(-1), 0.0);
}

void TestM52Protocol::surveyIndexCount_data()
{
    // Rows taken from the table: the count is the number of whole 4-byte indices that arrived,
    // capped by the announced count and by 10000, and a negative announcement gives 0. For
    // example, 11 bytes give 11 / 4 = 2 indices even though 3 were announced.
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("bytesRead");
    QTest::addColumn<int>("count");
    QTest::newRow("as announced") << qint64(3) << qint64(12) << 3;
    QTest::newRow("fewer arrived") << qint64(10) << qint64(8) << 2;
    QTest::newRow("partial index dropped") << qint64(3) << qint64(11) << 2;
    QTest::newRow("over the list's room") << qint64(20000) << qint64(80000) << 10000;
    QTest::newRow("negative") << qint64(-5) << qint64(40) << 0;
}

void TestM52Protocol::surveyIndexCount()
{
    QFETCH(qint64, announced);
    QFETCH(qint64, bytesRead);
    QFETCH(int, count);
    QCOMPARE(m52SurveyIndexCount(announced, bytesRead), count);
}

void TestM52Protocol::spectrumChannels_data()
{
    // Spectrum codes map to types as 1→1, 2→4, 3→3, 4→2, 5→5 and 6→6; codes 0 and 9 give type 0.
    // The channel count is the smaller of the announced count and the whole 4-byte values present
    // after the 126-byte header.
    QTest::addColumn<int>("code");
    QTest::addColumn<quint32>("announced");
    QTest::addColumn<quint32>("held");
    QTest::addColumn<int>("payloadCut"); // bytes taken off the end
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channels");
    QTest::newRow("live 1024") << 1 << 1024u << 1024u << 0 << 1 << 1024;
    QTest::newRow("cs stab") << 2 << 4u << 4u << 0 << 4 << 4;
    QTest::newRow("assay") << 3 << 4u << 4u << 0 << 3 << 4;
    QTest::newRow("accumulated") << 4 << 4u << 4u << 0 << 2 << 4;
    QTest::newRow("bg calib") << 5 << 4u << 4u << 0 << 5 << 4;
    QTest::newRow("ident") << 6 << 4u << 4u << 0 << 6 << 4;
    QTest::newRow("unknown code 9") << 9 << 4u << 4u << 0 << 0 << 4;
    QTest::newRow("code 0") << 0 << 4u << 4u << 0 << 0 << 4;
    QTest::newRow("empty") << 1 << 0u << 0u << 0 << 1 << 0;
    QTest::newRow("count beyond payload") << 1 << 1024u << 100u << 0 << 1 << 100;
    QTest::newRow("huge count") << 1 << 0xFFFFFFFFu << 3u << 0 << 1 << 3;
    // Cutting 2 bytes off four values leaves 14 data bytes, so only 3 whole channels count.
    QTest::newRow("partial last value") << 1 << 4u << 4u << 2 << 1 << 3;
    // With no channels and 30 bytes cut, 96 header bytes remain. The code at offset 0 still gives
    // type 1, and there are zero channels.
    QTest::newRow("header only, cut") << 1 << 4u << 0u << 30 << 1 << 0;
}

void TestM52Protocol::spectrumChannels()
{
    QFETCH(int, code);
    QFETCH(quint32, announced);
    QFETCH(quint32, held);
    QFETCH(int, payloadCut);
    QFETCH(int, type);
    QFETCH(int, channels);
    Bytes p = spectrumPayload(quint16(code), announced, held);
    // The cut is taken off the end of the built payload before the spectrum is made from it.
    p.resize(p.size() - size_t(payloadCut));
    const auto s = buildSpectrum(kSpectrometerSpectrumLayout, p.data(), p.size());
    QVERIFY(s);
    QCOMPARE(s->spectrumType(), type);
    QCOMPARE(int(s->size()), channels);
    for (int i = 0; i < channels; ++i)
        QCOMPARE(s->data().at(i), quint32(i + 1));
}

void TestM52Protocol::spectrumHeader()
{
    Bytes p = spectrumPayload(1, 2, 2);
    // The FWHM is stored as a 16-bit value in hundredths: 650 reads as 6.5.
    putU16(p, 6, 650);
    putU16(p, 8, 41);
    putF32(p, 14, 2.5f);
    putU32(p, 20, 20);
    putU32(p, 24, 24);
    putF32(p, 28, 7.25f);
    putU32(p, 44, 44);
    putU32(p, 48, 48);
    putU32(p, 52, 52);
    // Offset 56 is read as signed, so all ones gives deviceInt6 −1.
    putU32(p, 56, 0xFFFFFFFF);
    putU32(p, 104, 104);
    putU64(p, 108, 0x100000005ull);
    putU64(p, 116, 3);
    putU16(p, 124, 0xFFFF);
    // The offsets tie to accessors as written: deviceInt2 reads 20 and deviceInt1 reads 24, while
    // the floats at 14 and 28 are deviceFloat2 and deviceFloat1.
    const auto s = buildSpectrum(kSpectrometerSpectrumLayout, p.data(), p.size());
    QCOMPARE(s->fwhmCs137(), 6.5f);
    QCOMPARE(s->sequenceNum(), 41u);
    QCOMPARE(s->deviceFloat2(), 2.5f);
    QCOMPARE(s->deviceFloat1(), 7.25f);
    QCOMPARE(s->deviceInt2(), 20);
    QCOMPARE(s->deviceInt1(), 24);
    QCOMPARE(s->deviceInt3(), 44);
    QCOMPARE(s->deviceInt4(), 48);
    QCOMPARE(s->deviceInt5(), 52);
    QCOMPARE(s->deviceInt6(), -1);
    QCOMPARE(s->deviceInt7(), 104);
    QCOMPARE(s->clockTime(), 0x100000005ull);
    QCOMPARE(s->liveTime(), 3ull);
    QCOMPARE(s->totalCount(), 65535u); // zero-extended

    // Header fields past a short payload read as zero, never as foreign bytes.
    Bytes shortP(p.begin(), p.begin() + 110);
    const auto t = buildSpectrum(kSpectrometerSpectrumLayout, shortP.data(), shortP.size());
    QCOMPARE(t->deviceInt7(), 104);
    QCOMPARE(t->clockTime(), 0x05ull); // only the first two bytes arrived
    QCOMPARE(t->liveTime(), 0ull);
    QCOMPARE(t->totalCount(), 0u);
    QCOMPARE(int(t->size()), 0);

    // A null payload still yields a spectrum object (type 0, no channels) rather than null, since
    // it is used without a check.
    const auto none = buildSpectrum(kSpectrometerSpectrumLayout, nullptr, 0);
    QCOMPARE(none->spectrumType(), 0);
    QCOMPARE(int(none->size()), 0);
}

void TestM52Protocol::handlersPost()
{
    // The registration order is the family's.
    const int order[] = {10002, 10003, 10005, 10004, 10006, 10007, 10010, 10011,
                         10012, 10013, 10014, 10017, 10009, 10015, 10016, 10018};
    // The handler list is compared element by element against the order, so adding or reordering
    // registrations breaks this test.
    const auto handlers = M52Protocol::messageHandlers();
    QCOMPARE(handlers.size(), std::size(order));
    for (size_t i = 0; i < handlers.size(); ++i)
        QCOMPARE(handlers[i].messageId, order[i]);
    QVERIFY(!handlerFor(10001));
    QVERIFY(!handlerFor(10008));

    MXXDevice device;
    // The catcher records the kind and the data of each event posted to the device, in posting
    // order.
    PostedEvents catcher(device);
    auto deliver = [&](int message, const Bytes& payload) {
        catcher.deliver(handlerFor(message), message, payload);
    };

    Bytes total(20, 0);
    putU32(total, 2, 99);
    // A 20-byte total payload is zero-filled to the 50-byte record, which is checked through
    // bytes[49] below.
    deliver(10005, total);
    Bytes gamma = hex("FFFFFFFF");
    // Message 10004 is posted as a tag list, with the 32-bit value written as unsigned decimal
    // text.
    deliver(10004, gamma);
    Bytes assay(688, 0);
    putU16(assay, 0, 7);
    // The same assay payload is posted under both messages. 10017 comes back with 1000 added to
    // its code (7 → 1007), while 10014 keeps 7.
    deliver(10017, assay);
    deliver(10014, assay);
    deliver(10002, spectrumPayload(2, 3, 3));

    QCOMPARE(catcher.data.size(), 5);
    for (int kind : catcher.kinds)
        QCOMPARE(kind, 23);
    const auto t = catcher.data[0].value<std::tr1::shared_ptr<M52_total_data>>();
    QVERIFY(t);
    QCOMPARE(t->cps(), 99u);
    QCOMPARE(t->bytes[49], uint8_t(0));
    QCOMPARE(catcher.data[1].toStringList(), (QStringList{"gamma_20hz", "4294967295"}));
    QCOMPARE(catcher.data[2].value<std::tr1::shared_ptr<M52_assay_results>>()->assay_code(),
             quint16(1007));
    QCOMPARE(catcher.data[3].value<std::tr1::shared_ptr<M52_assay_results>>()->assay_code(),
             quint16(7));
    const auto s = catcher.data[4].value<std::tr1::shared_ptr<Spectrum>>();
    QVERIFY(s);
    QCOMPARE(s->spectrumType(), 4);
    QCOMPARE(int(s->size()), 3);
}

void TestM52Protocol::metatypesAndType()
{
    M52Protocol p;
    // The meta-types must be registered under these exact names, because QMetaType::fromName
    // resolves them from text.
    QCOMPARE(p.type(), 23);
    const char* names[] = {"std::tr1::shared_ptr<M52_spectrum_data>",
                           "std::tr1::shared_ptr<M52_total_data>",
                           "std::tr1::shared_ptr<M52_status>",
                           "std::tr1::shared_ptr<M52_assay_results>",
                           "std::tr1::shared_ptr<Spectrum>"};
    for (const char* n : names)
        QVERIFY2(QMetaType::fromName(n).isValid(), n);
    QCOMPARE(QMetaType::fromName("std::tr1::shared_ptr<M52_total_data>"),
             QMetaType::fromType<std::tr1::shared_ptr<M52_total_data>>());
    // The windows connect by text signature.
    QVERIFY(p.metaObject()->indexOfSignal("totalData(std::tr1::shared_ptr<M52_total_data>)") >= 0);
    QVERIFY(p.metaObject()->indexOfSignal("statusData(std::tr1::shared_ptr<M52_status>)") >= 0);
    QVERIFY(p.metaObject()->indexOfSignal("spectrumData(std::tr1::shared_ptr<Spectrum>)") >= 0);

    // Its own meta-methods are its 21 signals; receiveData stays the base's slot.
    const QMetaObject* mo = p.metaObject();
    QCOMPARE(mo->className(), "M52Protocol");
    // The count of own methods pins the signal list. A signal or slot added to M52Protocol changes
    // it, and so do the names at both ends.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 21);
    QCOMPARE(mo->method(mo->methodOffset()).name(), QByteArray("spectrumData"));
    QCOMPARE(mo->method(mo->methodOffset() + 20).name(), QByteArray("btManagerData"));
    QVERIFY(mo->indexOfSlot("receiveData(QVariant&)") >= 0);
    QVERIFY(p.inherits("Protocol"));

    QSignalSpy bound(&p, &Protocol::bindStateChanged);
    // bind marks the object bound even for a handle that has no open connection. bind and unbind
    // each emit bindStateChanged once, so the count below is 2.
    p.bind(7777, nullptr); // not an open connection: the registrations have no effect
    QCOMPARE(p.type(), 23);
    QVERIFY(p.isBound());
    p.unbind();
    QCOMPARE(p.handle(), -1);
    QCOMPARE(bound.count(), 2);
}

void TestM52Protocol::tags_data()
{
    // Rows show that tags match without regard to case ("ALARMS", "Bt_Manager"). Numbers are
    // parsed as unsigned 32-bit text: anything unparsable, negative or above 32 bits still emits
    // the tag's signal, with value 0. 4294967295 arrives as int −1.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("value");
    QTest::newRow("alarms") << "alarms" << "5" << "alarmData" << 5;
    QTest::newRow("ALARMS in capitals") << "ALARMS" << "5" << "alarmData" << 5;
    QTest::newRow("letter in number") << "alarms" << "5a" << "alarmData" << 0;
    QTest::newRow("all 32 bits") << "alarms" << "4294967295" << "alarmData" << -1;
    QTest::newRow("above 32 bits") << "alarms" << "4294967296" << "alarmData" << 0;
    QTest::newRow("negative text") << "alarms" << "-1" << "alarmData" << 0;
    QTest::newRow("gamma_20hz") << "gamma_20hz" << "12" << "total20HzData" << 12;
    QTest::newRow("light_sensor") << "light_sensor" << "3" << "lightSensorMonoData" << 3;
    QTest::newRow("cs_stab_results") << "cs_stab_results" << "4" << "csStabResultsData" << 4;
    QTest::newRow("bt_manager") << "Bt_Manager" << "8" << "btManagerData" << 8;
    QTest::newRow("connman") << "connman" << "9" << "connmanData" << 9;
    // An unknown tag emits nothing, yet receiveData still returns true.
    QTest::newRow("unknown tag") << "message" << "1" << "" << 0;
}

void TestM52Protocol::tags()
{
    QFETCH(QString, tag);
    QFETCH(QString, number);
    QFETCH(QString, signal);
    QFETCH(int, value);
    M52Protocol p;
    // One spy per int signal, found by text signature, so each row can check that exactly one
    // signal fired, or none.
    const char* all[] = {"alarmData", "total20HzData", "lightSensorMonoData",
                         "csStabResultsData", "btManagerData", "connmanData"};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char* name : all) {
        const int idx = p.metaObject()->indexOfSignal((QByteArray(name) + "(int)").constData());
        QVERIFY(idx >= 0);
        spies.emplace_back(new QSignalSpy(&p, p.metaObject()->method(idx)));
    }
    QVariant v = QVariant::fromValue(QStringList{tag, number});
    QVERIFY(p.receiveData(v));
    for (size_t i = 0; i < std::size(all); ++i) {
        const bool expected = signal == all[i];
        QCOMPARE(spies[i]->count(), expected ? 1 : 0);
        if (expected)
            QCOMPARE(spies[i]->at(0).at(0).toInt(), value);
    }
}

void TestM52Protocol::tagListOddShapes()
{
    M52Protocol p;
    QSignalSpy alarms(&p, &M52Protocol::alarmData);
    QVariant one = QVariant::fromValue(QStringList{"alarms"});
    // Lists of one or zero strings are accepted and emit nothing. A third element is ignored, so
    // the three-item list emits once.
    QVERIFY(p.receiveData(one)); // a tag list, but nothing to emit
    QVariant none = QVariant::fromValue(QStringList{});
    QVERIFY(p.receiveData(none));
    QVariant three = QVariant::fromValue(QStringList{"alarms", "2", "x"});
    QVERIFY(p.receiveData(three));
    QCOMPARE(alarms.count(), 1);
    // A plain text converts to a list, but is not one: not for this protocol.
    QVariant text = QVariant::fromValue(QString("alarms"));
    // The dispatch checks the stored type, so a QString is rejected even though QVariant could
    // convert it to a list.
    QVERIFY(!p.receiveData(text));
    QCOMPARE(alarms.count(), 1);
}

void TestM52Protocol::spectraBySignal_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("signal");
    // Type-to-signal rows. Types 0 and 9 match no signal.
    QTest::newRow("1 live") << 1 << "spectrumData";
    QTest::newRow("2 accumulated") << 2 << "accumulatedSpectrumData";
    QTest::newRow("3 assay") << 3 << "assaySpectrumData";
    QTest::newRow("4 cs stab") << 4 << "csStabSpectrumData";
    QTest::newRow("5 bg calib") << 5 << "bgCalibSpectrumData";
    QTest::newRow("6 ident") << 6 << "identSpectrumData";
    QTest::newRow("0 none") << 0 << "";
    QTest::newRow("9 none") << 9 << "";
}

void TestM52Protocol::spectraBySignal()
{
    QFETCH(int, type);
    QFETCH(QString, signal);
    M52Protocol p;
    SpectrumSpies spies(&p);
    QVERIFY(spies.valid());
    std::tr1::shared_ptr<Spectrum> s(new Spectrum(DataType(4, 1u), 1, 2, 3, 4, 5.0f));
    s->setSpectrumType(type);
    QVariant v = QVariant::fromValue(s);
    QVERIFY(p.receiveData(v)); // true even when no signal fits
    for (size_t i = 0; i < spies.size(); ++i) {
        const bool expected = signal == spies.name(i);
        QCOMPARE(spies.count(i), expected ? 1 : 0);
        if (expected)
            QCOMPARE(spies.first(i).get(), s.get());
    }
}

void TestM52Protocol::assayRule_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("deviceCode");
    QTest::addColumn<bool>("onfly");
    QTest::addColumn<int>("seenCode");
    // Traced through both steps: the 10017 handler adds 1000 to the code, and receiveData sends
    // codes such as 1007 and 1200 to the on-the-fly signal with 1000 taken off. Codes 7 and 464 go
    // to the plain signal. 65000 + 1000 wraps in 16 bits to 464, so it lands on the plain signal.
    QTest::newRow("10014 code 7") << 10014 << 7 << false << 7;
    QTest::newRow("10017 code 7") << 10017 << 7 << true << 7;
    QTest::newRow("10014 code 1200") << 10014 << 1200 << true << 200;
    QTest::newRow("10017 code 65000 wraps") << 10017 << 65000 << false << 464;
}

void TestM52Protocol::assayRule()
{
    QFETCH(int, message);
    QFETCH(int, deviceCode);
    QFETCH(bool, onfly);
    QFETCH(int, seenCode);

    MXXDevice device;
    PostedEvents catcher(device);
    Bytes payload(688, 0);
    putU16(payload, 0, quint16(deviceCode));
    catcher.deliver(handlerFor(message), message, payload);
    QCOMPARE(catcher.data.size(), 1);

    M52Protocol p;
    QSignalSpy assay(&p, &M52Protocol::assayResultsData);
    QSignalSpy fly(&p, &M52Protocol::onflyAssayResultsData);
    QVERIFY(p.receiveData(catcher.data[0]));
    QCOMPARE(assay.count(), onfly ? 0 : 1);
    QCOMPARE(fly.count(), onfly ? 1 : 0);
    const auto record = (onfly ? fly : assay).at(0).at(0).value<std::tr1::shared_ptr<M52_assay_results>>();
    QCOMPARE(int(record->assay_code()), seenCode);
    // Receivers share the very record that was posted.
    QCOMPARE(record.get(),
             catcher.data[0].value<std::tr1::shared_ptr<M52_assay_results>>().get());
}

void TestM52Protocol::foreignPayloads()
{
    M52Protocol p;
    QSignalSpy total(&p, &M52Protocol::totalData);
    QVariant foreign = QVariant::fromValue(std::tr1::shared_ptr<M30_total_data>(new M30_total_data));
    // The foreign record has the same size as an M52 total record but is still rejected, as are an
    // empty variant and a plain int. None of them emits totalData.
    QVERIFY(!p.receiveData(foreign));
    QVariant empty;
    QVERIFY(!p.receiveData(empty));
    QVariant number = QVariant::fromValue(5);
    QVERIFY(!p.receiveData(number));
    QCOMPARE(total.count(), 0);

    std::tr1::shared_ptr<M52_total_data> mine(new M52_total_data);
    QVariant own = QVariant::fromValue(mine);
    QVERIFY(p.receiveData(own));
    QCOMPARE(total.count(), 1);
    QCOMPARE(total.at(0).at(0).value<std::tr1::shared_ptr<M52_total_data>>().get(), mine.get());

    // Every record payload reaches its own signal.
    QSignalSpy status(&p, &M52Protocol::statusData);
    QSignalSpy key(&p, &M52Protocol::keyboardData);
    QSignalSpy pulse(&p, &M52Protocol::pulseData);
    QSignalSpy prog(&p, &M52Protocol::progressData);
    QSignalSpy msg(&p, &M52Protocol::messageData);
    QSignalSpy ident(&p, &M52Protocol::identifyResultsData);
    QVariant v1 = QVariant::fromValue(std::tr1::shared_ptr<M52_status>(new M52_status));
    QVariant v2 = QVariant::fromValue(std::tr1::shared_ptr<M52_keyboard_data>(new M52_keyboard_data));
    QVariant v3 = QVariant::fromValue(std::tr1::shared_ptr<M52_pulse_data>(new M52_pulse_data));
    QVariant v4 = QVariant::fromValue(std::tr1::shared_ptr<M52_progress_indication>(new M52_progress_indication));
    QVariant v5 = QVariant::fromValue(std::tr1::shared_ptr<M52_message_event>(new M52_message_event));
    QVariant v6 = QVariant::fromValue(std::tr1::shared_ptr<M52_identify_results>(new M52_identify_results));
    for (QVariant* v : {&v1, &v2, &v3, &v4, &v5, &v6})
        QVERIFY(p.receiveData(*v));
    // Six spies adding up to six, together with the two individual counts, show that each record
    // reached a signal.
    QCOMPARE(status.count() + key.count() + pulse.count() + prog.count() + msg.count() + ident.count(), 6);
    QCOMPARE(status.count(), 1);
    QCOMPARE(ident.count(), 1);
}

void TestM52Protocol::commandRequests_data()
{
    addMethodRows(methodCases());
}

void TestM52Protocol::commandRequests()
{
    QFETCH(int, index);
    // The row index chooses the case. addMethodRows is expected to have stored that index under
    // the column "index".
    checkMethodCase(methodCases()[size_t(index)]);
}

void TestM52Protocol::resultMapping()
{
    // Only result 0 is success: refusal, silence and a failed send are all false.
    for (int result : {1, 255, -1, -5}) {
        SeamScope scope;
        Answer a;
        a.result = result;
        scope.seam.answers.push_back(a);
        M52Protocol p;
        p.bind(3, nullptr);
        QVERIFY2(!p.sendKey(28), qPrintable(QString::number(result)));
    }
    SeamScope scope;
    Answer refused;
    // Result 0 with status 4 makes the hook return 1. exec8225 reports failure, but the device's
    // status still reaches the caller.
    refused.status = 4;
    scope.seam.answers.push_back(refused);
    M52Protocol p;
    p.bind(3, nullptr);
    quint32 status = 0;
    QVERIFY(!p.exec8225(&status));
    QCOMPARE(status, 4u);
}

void TestM52Protocol::readOutValues()
{
    M52Protocol p;
    // Bound once, before either scope. The hook installed by each scope still catches the calls.
    p.bind(3, nullptr);
    {
        SeamScope scope;
        scope.seam.answers.push_back(timeout());
        scope.seam.answers.push_back(timeout());
        int mask = 77, first = 77, second = 77;
        QVERIFY(!p.read8015(&mask));
        QVERIFY(!p.read8017(&first, &second));
        // Outputs start at 77, yet the seam wrote nothing, so the protocol itself sets them to 0
        // on failure.
        QCOMPARE(mask, 0);
        QCOMPARE(first, 0);
        QCOMPARE(second, 0);
    }
    {
        SeamScope scope;
        Answer m;
        // read8015 takes the first four bytes as the mask (0xFFFF) and ignores the rest. read8017
        // reads two 16-bit values from "FFFF 0200".
        m.reply = hex("FFFF0000 01020304");
        Answer f;
        f.reply = hex("FFFF 0200");
        scope.seam.answers.push_back(m);
        scope.seam.answers.push_back(f);
        int mask = 0, first = 0, second = 0;
        QVERIFY(p.read8015(&mask));
        QVERIFY(p.read8017(&first, &second));
        QCOMPARE(mask, 0xFFFF);
        QCOMPARE(first, 65535); // zero-extended
        QCOMPARE(second, 2);
    }
}

void TestM52Protocol::write8352Named()
{
    // The caller's record: count at 0, times at 106, channels from 124.
    Bytes record(124 + 4 * 3, 0);
    putU32(record, 0, 3);
    putU64(record, 106, 0x1122334455667788ull);
    putU64(record, 114, 9);
    putU32(record, 124, 10);
    putU32(record, 128, 11);
    putU32(record, 132, 12);
    M52Protocol p;
    p.bind(3, nullptr);
    {
        SeamScope scope;
        quint32 status = 99;
        QVERIFY(p.write8352(record.data(), "bg", 5, 0x01020304, &status));
        // The status starts at 99 and reads 0 after the call, written from the default answer's
        // zero status.
        QCOMPARE(status, 0u);
        QCOMPARE(scope.seam.sent.size(), size_t(1));
        const Bytes& sent = scope.seam.sent[0].payload;
        // 4270 = 50 + 124 + 4 × 1024. The caller's record sits 50 bytes in: the times move from
        // 106 and 114 to 156 and 164, and the channels not given read 0.
        QCOMPARE(sent.size(), size_t(4270));
        NamedSpectrum n;
        n.assign(sent.data(), sent.size());
        QCOMPARE(wire::readLE<quint16>(sent.data()), quint16(5));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent.data() + 2), 3), QByteArray("bg\0", 3));
        QCOMPARE(wire::readLE<quint32>(sent.data() + 18), 0x01020304u);
        QCOMPARE(n.channel_count(), 3u);
        QCOMPARE(wire::readLE<quint64>(sent.data() + 156), 0x1122334455667788ull);
        QCOMPARE(wire::readLE<quint64>(sent.data() + 164), 9ull);
        QCOMPARE(n.channel(0), 10u);
        QCOMPARE(n.channel(2), 12u);
        QCOMPARE(n.channel(3), 0u);
        QCOMPARE(sent[48], uint8_t(0)); // spectrum code zero when sent
    }
    {
        // More than 1024 channels: refused, nothing on the wire.
        Bytes big(124 + 4 * 1025, 0);
        putU32(big, 0, 1025);
        SeamScope scope;
        // A count of 1025 or a null record fails before any transaction, so the seam records
        // nothing.
        QVERIFY(!p.write8352(big.data(), "x", 0, 0, nullptr));
        QVERIFY(scope.seam.sent.empty());
        QVERIFY(!p.write8352(nullptr, "x", 0, 0, nullptr));
        QVERIFY(scope.seam.sent.empty());
    }
}

void TestM52Protocol::unboundAndUnsupported()
{
    M52Protocol p;
    {
        SeamScope scope;
        // An unsupported command returns false without reaching the seam.
        QVERIFY(!p.unsupportedCommand());
        QVERIFY(scope.seam.sent.empty());
        p.setDataMask(0xFFFF);
        // An unbound protocol still sends, using handle −1.
        QCOMPARE(scope.seam.sent.at(0).id, -1); // unbound: handle -1
    }
    // Without the seam the library refuses handle -1.
    QVERIFY(!p.setDataMask(0xFFFF));
    int out1 = 5, out2 = 5, out3 = 5, read = 5;
    std::vector<uint8_t> buffer(64);
    QVERIFY(!p.readFile(8, 1, 0, 0, 0, 0, &out1, &out2, &out3, buffer.data(), 64, &read));
    // Each output started at 5, so a zero sum means readFile cleared all four even though it
    // failed.
    QCOMPARE(out1 + out2 + out3 + read, 0);
}

void TestM52Protocol::readFile_data()
{
    // Each script replays in order: open (8410), select (8411), then chunks (8412) until a length
    // of 0. Rows show that a chunk fails when its status is nonzero, its length exceeds 8170 or
    // the bytes that arrived, it would overflow the buffer, or it has no reply. bytesRead is
    // reported only on success, while outputs set by select survive a later failure.
    QTest::addColumn<QList<Answer>>("script");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("bytesRead");
    QTest::addColumn<int>("out1");
    QTest::addColumn<int>("copied"); // bytes of the object expected in the buffer

    const Bytes a(100, 'a');
    const Bytes b(50, 'b');
    const Answer open = opened(0x77);
    const Answer sel = selected(3, 4, 5);

    QTest::newRow("first chunk empty") << QList<Answer>{open, sel, chunk({}, 0)} << 1000 << true
                                       << 0 << 3 << 0;
    QTest::newRow("two chunks") << QList<Answer>{open, sel, chunk(a, 100), chunk(b, 50), chunk({}, 0)}
                                << 1000 << true << 150 << 3 << 150;
    QTest::newRow("exactly fills buffer")
        << QList<Answer>{open, sel, chunk(a, 100), chunk(b, 50), chunk({}, 0)} << 150 << true << 150
        << 3 << 150;
    QTest::newRow("open times out") << QList<Answer>{timeout()} << 1000 << false << 0 << 0 << 0;
    // The second answer has result 1 and no status, so the select fails and out1 stays 0.
    QTest::newRow("request refused") << QList<Answer>{open, Answer{1, 0, {}, true}} << 1000 << false
                                     << 0 << 0 << 0;
    QTest::newRow("second chunk times out")
        << QList<Answer>{open, sel, chunk(a, 100), timeout()} << 1000 << false << 0 << 3 << 100;
    QTest::newRow("chunk status nonzero")
        << QList<Answer>{open, sel, chunk(a, 100, 0, 2)} << 1000 << false << 0 << 3 << 0;
    QTest::newRow("length above 8170")
        << QList<Answer>{open, sel, chunk(a, 8171)} << 100000 << false << 0 << 3 << 0;
    QTest::newRow("length above what arrived")
        << QList<Answer>{open, sel, chunk(a, 101)} << 1000 << false << 0 << 3 << 0;
    // 100 + 50 exceeds 120, so the second chunk is refused whole. Only the first 100 bytes land in
    // the buffer.
    QTest::newRow("overflows the buffer")
        << QList<Answer>{open, sel, chunk(a, 100), chunk(b, 50)} << 120 << false << 0 << 3 << 100;
    QTest::newRow("reply without payload")
        << QList<Answer>{open, sel, Answer{}} << 1000 << false << 0 << 3 << 0;
    // A reply holding its length field ends the object when the length is 0; one that
    // claims data it cannot hold fails.
    QTest::newRow("zero length in a reply shorter than its header")
        << QList<Answer>{open, sel, Answer{0, 0, Bytes(5, 0), true}} << 1000 << true << 0 << 3 << 0;
    QTest::newRow("reply shorter than its header")
        << QList<Answer>{open, sel, Answer{0, 0, Bytes{1, 0, 0, 0, 0}, true}} << 1000 << false << 0
        << 3 << 0;
    // The 9008-byte reply is cut to 8178 bytes, but its length field still claims 9000, which is
    // above 8170, so the read fails.
    QTest::newRow("oversize reply cut to capacity")
        << QList<Answer>{open, sel, chunk(Bytes(9000, 'z'), 9000)} << 100000 << false << 0 << 3 << 0;
}

void TestM52Protocol::readFile()
{
    QFETCH(QList<Answer>, script);
    QFETCH(int, capacity);
    QFETCH(bool, ok);
    QFETCH(int, bytesRead);
    QFETCH(int, out1);
    QFETCH(int, copied);

    SeamScope scope;
    for (const Answer& a : script)
        scope.seam.answers.push_back(a);
    M52Protocol p;
    p.bind(9, nullptr);
    // The buffer is 16 bytes longer than the capacity and filled with 0xCC, so any write past the
    // capacity would show. The outputs start at −7, so an output left unwritten would show too.
    std::vector<uint8_t> buffer(size_t(capacity) + 16, 0xCC);
    int o1 = -7, o2 = -7, o3 = -7, read = -7;
    QCOMPARE(p.readFile(1, 0, 1, 10000, 0, 0, &o1, &o2, &o3, buffer.data(), capacity, &read), ok);
    QCOMPARE(read, bytesRead);
    QCOMPARE(o1, out1);
    // o2 and o3 are either both set from the select reply (4, 5) or both cleared, in step with o1.
    QCOMPARE(o2, out1 ? 4 : 0);
    QCOMPARE(o3, out1 ? 5 : 0);
    for (int i = 0; i < copied; ++i)
        QCOMPARE(buffer[size_t(i)], uint8_t(i < 100 ? 'a' : 'b'));
    // Nothing past what was copied, and never past the capacity.
    QCOMPARE(buffer[size_t(copied)], uint8_t(0xCC));
    QCOMPARE(buffer[size_t(capacity)], uint8_t(0xCC));
}

void TestM52Protocol::readFileRequests()
{
    SeamScope scope;
    // Four answers, for open, select, one 10-byte chunk and the closing empty chunk.
    scope.seam.answers = {opened(0x0A0B0C0D), selected(1, 2, 3), chunk(Bytes(10, 1), 10),
                          chunk({}, 0)};
    M52Protocol p;
    p.bind(9, nullptr);
    std::vector<uint8_t> buffer(100);
    int read = 0;
    // The six leading arguments appear in order as six 32-bit fields of the 8411 request (4711 is
    // 0x1267). Null output pointers are accepted.
    QVERIFY(p.readFile(3, 0, 4711, 1, 0, 0, nullptr, nullptr, nullptr, buffer.data(), 100, &read));
    QCOMPARE(read, 10);
    const auto& s = scope.seam.sent;
    QCOMPARE(s.size(), size_t(4));
    QCOMPARE(s[0].command, 8410);
    QCOMPARE(s[0].payload, hex("00000000"));
    QCOMPARE(s[1].command, 8411);
    // The 8411 request is 68 bytes: six fields, then 44 zero bytes.
    QCOMPARE(s[1].payload, cat({hex("03000000 00000000 67120000 01000000 00000000 00000000"), zeros(44)}));
    QCOMPARE(s[2].command, 8412);
    // The first field of each chunk request is the byte count received so far (0, then 10),
    // followed by the transfer id from the open reply.
    QCOMPARE(s[2].payload, hex("00000000 0D0C0B0A 00000000"));
    QCOMPARE(s[2].replyCapacity, 8178);
    QCOMPARE(s[3].payload, hex("0A000000 0D0C0B0A 00000000"));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestM52Protocol)
#include "tst_m52_protocol.moc"
