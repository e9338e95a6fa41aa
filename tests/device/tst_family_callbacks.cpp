// Message callbacks of the families beyond the spectrometers: what each
// family's handler table posts for a frame (records copied whole, spectra
// built from their layouts, peak lists, text messages), for payloads of the
// exact size, shorter, longer and with counts that lie.

#include <QtTest>

#include <span>
#include <vector>

#include "device/MXXDevice.h"
#include "protocols/M15Protocol.h"
#include "protocols/M16Protocol.h"
#include "protocols/M20Protocol.h"
#include "protocols/M21Protocol.h"
#include "protocols/M22Protocol.h"
#include "protocols/M23Protocol.h"
#include "protocols/M24Protocol.h"
#include "protocols/M38Protocol.h"
#include "protocols/M40Protocol.h"
#include "protocols/M41Protocol.h"
#include "protocols/M55Protocol.h"
#include "protocols/M58Protocol.h"
#include "protocols/M60Protocol.h"
#include "protocols/M70Protocol.h"
#include "protocols/M71Protocol.h"
#include "protocols/M72Protocol.h"
#include "protocols/MCHProtocol.h"

#include "support_qt/posted_events.h"

namespace {

using HandlerTable = std::span<const MessageHandlerRow> (*)();

// The posted record's bytes, or nothing when the variant holds another type.
template <class R>
QByteArray sharedBytes(const QVariant& v)
{
    // Compares the exact metatype first, so a variant holding any other record type, or the same
    // record by value, yields an empty array instead of being converted, and the caller's size
    // comparison then fails.
    if (v.metaType() != QMetaType::fromType<std::tr1::shared_ptr<R>>())
        return {};
    const auto r = v.value<std::tr1::shared_ptr<R>>();
    // A null pointer also yields an empty array; otherwise exactly R::wireSize bytes are read from
    // the record, however long the payload was, so the zero-filled tail is checked too.
    return r ? QByteArray(reinterpret_cast<const char*>(r->bytes), R::wireSize) : QByteArray();
}

// Counterpart of sharedBytes for a record the variant holds directly rather than behind a shared
// pointer, as the M23 row uses.
template <class R>
QByteArray valueBytes(const QVariant& v)
{
    if (v.metaType() != QMetaType::fromType<R>())
        return {};
    const R r = v.value<R>();
    return QByteArray(reinterpret_cast<const char*>(r.bytes), R::wireSize);
}

// One record test: the family's handler table, the message id fed to it, the event kind the device
// must post, the record's wire size, the expected variant type name, and the extractor matching
// how the record is wrapped.
struct RecordCase {
    const char* family;
    HandlerTable handlers;
    int message;
    int kind;
    int size;
    const char* typeName;
    QByteArray (*bytes)(const QVariant&);
};

// Derives the size from Record::wireSize and the type name by stringizing, so SHARED(M41, 9002,
// 18, M41_frame) expects "std::tr1::shared_ptr<M41_frame>" and reads it with
// sharedBytes<M41_frame>.
#define SHARED(Family, Message, Kind, Record) \
    {#Family, &Family##Protocol::messageHandlers, Message, Kind, Record::wireSize, \
     "std::tr1::shared_ptr<" #Record ">", &sharedBytes<Record>}

// Every message a family delivers as a record copied whole.
const RecordCase kRecordCases[] = {
    SHARED(M16, 2031, 2, M16_gm_neut_total),
    SHARED(M20, 9302, 5, M20_live_meas_data),
    SHARED(M21, 9302, 10, M21_live_meas_data),
    {"M23", &M23Protocol::messageHandlers, 9405, 7, 8, "M23_status_info", &valueBytes<M23_status_info>},
    SHARED(M24, 8601, 8, M24_mca_spect),
    SHARED(M40, 9000, 17, M40_spect16d),
    SHARED(M41, 9001, 18, M41_status),
    SHARED(M41, 9002, 18, M41_frame),
    SHARED(M55, 9001, 22, M55_status_t),
    SHARED(M58, 10001, 20, M58_status),
    SHARED(M58, 10005, 20, M58_spectra),
    SHARED(M58, 10002, 20, M58_spectrum),
    SHARED(M58, 10009, 20, M58_identify_results),
    SHARED(M60, 9010, 26, M60_spect_event),
    SHARED(M60, 9012, 26, M60_status_dsp),
    SHARED(M60, 9013, 26, M60_status_mb),
    SHARED(M60, 9014, 26, M60_status_steppers),
    SHARED(M70, 9001, 219, M70_status_t),
    SHARED(M70, 9203, 219, M70_pa_status_t),
    SHARED(M70, 9303, 219, M70_modem_status_t),
    SHARED(M71, 9203, 24, M71_ctrl_status),
    SHARED(M72, 9001, 219, M72_status_t),
    SHARED(M72, 9203, 219, M72_pa_status_t),
    SHARED(M72, 9403, 219, M72_modem_status_t),
    SHARED(M72, 9503, 219, M72_trigger_status_t),
};

#undef SHARED

// Payload bytes that are never zero, so a zero in a record is a byte the
// payload did not carry.
QByteArray pattern(int size, int seed = 0)
{
    // (i + seed) % 251 + 1 stays in 1..251: with seed 0, i = 250 gives 251 and i = 251 wraps back
    // to 1.
    QByteArray p(size, '\0');
    for (int i = 0; i < size; ++i)
        p[i] = char((i + seed) % 251 + 1);
    return p;
}

// Little-endian, low byte first: 0x1234 stores 0x34 then 0x12.
void put16(QByteArray& p, int at, quint16 v)
{
    p[at] = char(v & 0xFF);
    p[at + 1] = char(v >> 8);
}

// Four bytes, lowest first; used both to patch payloads and, on its own, as a length prefix.
QByteArray le32(quint32 v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    return QByteArray(b, 4);
}

// Overwrites exactly four bytes at at; the spectrum builders guard every call so the field lies
// inside the buffer.
void put32(QByteArray& p, int at, quint32 v)
{
    p.replace(at, 4, le32(v));
}

// Copies the float's bit pattern unchanged into the payload; memcpy avoids reading a float through
// an integer pointer.
void putF32(QByteArray& p, int at, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, 4);
    put32(p, at, bits);
}

// Spectrum messages: header fields, then u16 channels whose value is the
// channel number plus 1 as far as the payload reaches.
QByteArray m15Spectrum(int size)
{
    // Zero-filled, so any field or channel left unset reads zero; set32 drops fields that do not
    // fit, so size 10 keeps only the sequence number at offset 4.
    QByteArray p(size, '\0');
    const auto set32 = [&](int at, quint32 v) { if (at + 4 <= size) put32(p, at, v); };
    set32(4, 77);          // sequence number
    set32(16, 0xFFFFFFFF); // live time -1
    set32(20, 300);        // clock time
    set32(24, 123456);     // total count
    // Channel i sits at 40 + 2i and is written only when both its bytes fit: 552 bytes hold (552 -
    // 40) / 2 = 256 channels, 100 bytes hold 30.
    for (int i = 0; 40 + 2 * i + 2 <= size; ++i)
        put16(p, 40 + 2 * i, quint16(i + 1));
    return p;
}

QByteArray m16Spectrum(qint16 declared, int present)
{
    // Always at least the 22-byte header, so the header writes need no guard; the count at offset
    // 12 is set apart from present, letting rows announce more, fewer, zero or negative channels
    // than they carry.
    QByteArray p(22 + 2 * present, '\0');
    put32(p, 0, 0xFFFFFFFE);  // live time -2
    put32(p, 4, 600);         // clock time
    put32(p, 8, 4000);        // total count
    put16(p, 12, quint16(declared));
    put16(p, 14, quint16(-150)); // FWHM -1.5
    put16(p, 20, quint16(-3));   // sequence number
    for (int i = 0; i < present; ++i)
        put16(p, 22 + 2 * i, quint16(i + 1));
    return p;
}

QByteArray m22Spectrum(int size)
{
    // Three u32 header values (read back as total1, total2 and adcNum), then at most 512 channels
    // from offset 12; 12 + 2 * 512 = 1036 is the exact size, and 20 bytes leave room for 4
    // channels.
    QByteArray p(size, '\0');
    const auto set32 = [&](int at, quint32 v) { if (at + 4 <= size) put32(p, at, v); };
    set32(0, 11);
    set32(4, 22);
    set32(8, 3);
    for (int i = 0; 12 + 2 * i + 2 <= size && i < 512; ++i)
        put16(p, 12 + 2 * i, quint16(i + 1));
    return p;
}

QByteArray m38Spectra(int size)
{
    // Two spectra in one payload: 1024 channels from offset 36 and 256 channels from offset 3036
    // starting at 5000; 3036 + 2 * 256 = 3548 is the exact size, and 100 bytes give (100 - 36) / 2
    // = 32 first-spectrum channels and none of the second.
    QByteArray p(size, '\0');
    const auto set32 = [&](int at, quint32 v) { if (at + 4 <= size) put32(p, at, v); };
    set32(0, 9);        // sequence number
    // The float occupies bytes 4 to 7, the same bound set32 applies to integer fields.
    if (size >= 8)
        putF32(p, 4, 7.25f); // FWHM
    set32(8, 1000);     // clock time
    set32(12, 990);     // live time
    set32(28, 55555);   // total count
    for (int i = 0; i < 1024 && 36 + 2 * i + 2 <= size; ++i)
        put16(p, 36 + 2 * i, quint16(i + 1));
    for (int i = 0; i < 256 && 3036 + 2 * i + 2 <= size; ++i)
        put16(p, 3036 + 2 * i, quint16(5000 + i));
    return p;
}

// n channel values: first..first+held-1, then zeros; the last one cleared
// when the family clears it.
QList<quint32> channels(int n, int held, quint32 first, bool lastCleared = false)
{
    // channels(256, 30, 1) gives 1..30 followed by 226 zeros, matching a 100-byte M15 payload.
    QList<quint32> c(n, 0);
    for (int i = 0; i < qMin(n, held); ++i)
        c[i] = first + quint32(i);
    // The n > 0 check keeps an empty expectation from indexing c[-1].
    if (lastCleared && n > 0)
        c[n - 1] = 0;
    return c;
}

} // namespace

// Each test looks up a handler in one family's table, delivers a single frame through PostedEvents
// on a fresh MXXDevice, and inspects the events and kinds it recorded.
class TestFamilyCallbacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void payloadTypesRegistered_data();
    void payloadTypesRegistered();
    void handlerTables_data();
    void handlerTables();
    void recordsCopiedWhole_data();
    void recordsCopiedWhole();
    void spectrumChannels_data();
    void spectrumChannels();
    void spectrumHeaders_data();
    void spectrumHeaders();
    void m22SpectrumTotals();
    void peakList_data();
    void peakList();
    void textMessage_data();
    void textMessage();
    void ignoredMessages_data();
    void ignoredMessages();

private:
    // What the table's handler for message posts for a frame with payload.
    QList<QVariant> post(HandlerTable table, int message, const QByteArray& payload);

    // Kept alive for the whole run; built only so their constructors register the payload
    // metatypes that later tests look up by name and read out of variants.
    std::vector<std::unique_ptr<Protocol>> protocols;
    // Recreated for every test function by init and destroyed by cleanup, so events from one test
    // never reach the next.
    MXXDevice* device = nullptr;
    PostedEvents* posted = nullptr;
};

void TestFamilyCallbacks::initTestCase()
{
    // The constructors register the payload types.
    protocols.emplace_back(new M15Protocol);
    protocols.emplace_back(new M16Protocol);
    protocols.emplace_back(new M20Protocol);
    protocols.emplace_back(new M21Protocol);
    protocols.emplace_back(new M22Protocol);
    protocols.emplace_back(new M23Protocol);
    protocols.emplace_back(new M24Protocol);
    protocols.emplace_back(new M38Protocol);
    protocols.emplace_back(new M40Protocol);
    protocols.emplace_back(new M41Protocol);
    protocols.emplace_back(new M55Protocol);
    protocols.emplace_back(new M58Protocol);
    protocols.emplace_back(new M60Protocol);
    protocols.emplace_back(new M70Protocol);
    protocols.emplace_back(new M71Protocol);
    protocols.emplace_back(new M72Protocol);
    protocols.emplace_back(new MCHProtocol);
}

void TestFamilyCallbacks::init()
{
    device = new MXXDevice;
    // PostedEvents is built over the device, so it must be destroyed before it, which cleanup
    // does.
    posted = new PostedEvents(*device);
}

void TestFamilyCallbacks::cleanup()
{
    delete posted;
    delete device;
    posted = nullptr;
    device = nullptr;
}

QList<QVariant> TestFamilyCallbacks::post(HandlerTable table, int message,
                                          const QByteArray& payload)
{
    // Both lists are cleared, so data and kinds hold only this frame's events, and kinds[i] is the
    // kind of data[i].
    posted->data.clear();
    posted->kinds.clear();
    const FrameHandler handler = handlerFor(table(), message);
    // A table with no handler for the message returns no events, the same as a handler that posts
    // nothing; ignoredMessages checks handlerFor separately to tell the two apart.
    if (!handler)
        return {};
    // The payload is copied into a byte vector, the form the handler receives from the reader.
    posted->deliver(handler, message, std::vector<uint8_t>(payload.begin(), payload.end()));
    return posted->data;
}

void TestFamilyCallbacks::payloadTypesRegistered_data()
{
    // The names receivers use in text signatures and queued connections.
    QTest::addColumn<QByteArray>("name");
    // Each name serves as row tag and value; the test requires fromName to resolve it and
    // type.name() to give back exactly the same spelling.
    for (const char* name :
         {"std::tr1::shared_ptr<Spectrum>", "std::tr1::shared_ptr<M16_gm_neut_total>",
          "std::tr1::shared_ptr<M20_live_meas_data>", "std::tr1::shared_ptr<M21_live_meas_data>",
          "std::tr1::shared_ptr<M22_mca_spect>", "M23_status_info",
          "std::tr1::shared_ptr<M24_mca_spect>", "std::tr1::shared_ptr<M40_spect16d>",
          "std::tr1::shared_ptr<M41_status>", "std::tr1::shared_ptr<M41_frame>",
          "std::tr1::shared_ptr<M55_status_t>", "std::tr1::shared_ptr<M58_status>",
          "std::tr1::shared_ptr<M58_spectra>", "std::tr1::shared_ptr<M58_spectrum>",
          "std::tr1::shared_ptr<M58_identify_results>", "std::tr1::shared_ptr<M60_spect_event>",
          "std::tr1::shared_ptr<M60_status_dsp>", "std::tr1::shared_ptr<M60_status_mb>",
          "std::tr1::shared_ptr<M60_status_steppers>", "std::tr1::shared_ptr<M70_status_t>",
          "std::tr1::shared_ptr<M70_pa_status_t>", "std::tr1::shared_ptr<M70_modem_status_t>",
          "std::tr1::shared_ptr<M70_peak_data_t>", "std::tr1::shared_ptr<M70_xfer_complete_t>",
          "std::tr1::shared_ptr<M71_ctrl_status>", "std::tr1::shared_ptr<M72_status_t>",
          "std::tr1::shared_ptr<M72_pa_status_t>", "std::tr1::shared_ptr<M72_modem_status_t>",
          "std::tr1::shared_ptr<M72_trigger_status_t>", "MCH_message"})
        QTest::newRow(name) << QByteArray(name);
}

void TestFamilyCallbacks::payloadTypesRegistered()
{
    QFETCH(QByteArray, name);
    const QMetaType type = QMetaType::fromName(name);
    QVERIFY(type.isValid());
    QCOMPARE(QByteArray(type.name()), name);
}

void TestFamilyCallbacks::handlerTables_data()
{
    // Message ids in the order each family's bind registers them, and the
    // family id its events carry.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<QList<int>>("messages");
    QTest::addColumn<QList<int>>("expected");
    // Reads the message ids from the table in registration order and the family id from a
    // temporary protocol, both while the data table is built.
    const auto row = [](const char* name, const Protocol& p, HandlerTable t, QList<int> ids,
                        int type) {
        QList<int> got;
        for (const MessageHandlerRow& r : t())
            got << r.messageId;
        QTest::newRow(name) << p.type() << type << got << ids;
    };
    // M15 registers three ids, yet only 2020 produces a spectrum; ignoredMessages covers 2030 and
    // 2105.
    row("M15", M15Protocol(), &M15Protocol::messageHandlers, {2020, 2030, 2105}, 1);
    row("M16", M16Protocol(), &M16Protocol::messageHandlers, {2020, 2031}, 2);
    row("M20", M20Protocol(), &M20Protocol::messageHandlers, {9302}, 5);
    row("M21", M21Protocol(), &M21Protocol::messageHandlers, {9302}, 10);
    row("M22", M22Protocol(), &M22Protocol::messageHandlers, {8350}, 6);
    row("M23", M23Protocol(), &M23Protocol::messageHandlers, {9405}, 7);
    row("M24", M24Protocol(), &M24Protocol::messageHandlers, {8601}, 8);
    row("M38", M38Protocol(), &M38Protocol::messageHandlers, {9000, 9001}, 16);
    row("M40", M40Protocol(), &M40Protocol::messageHandlers, {9000}, 17);
    row("M41", M41Protocol(), &M41Protocol::messageHandlers, {9001, 9002}, 18);
    row("M55", M55Protocol(), &M55Protocol::messageHandlers, {9001}, 22);
    row("M58", M58Protocol(), &M58Protocol::messageHandlers, {10001, 10005, 10002, 10009}, 20);
    row("M60", M60Protocol(), &M60Protocol::messageHandlers, {9010, 9012, 9013, 9014}, 26);
    // The list comparison is order-sensitive, so M70 must register 9003, then 9002, then 9001, not
    // in numeric order.
    row("M70", M70Protocol(), &M70Protocol::messageHandlers, {9003, 9002, 9001, 9203, 9303}, 219);
    row("M71", M71Protocol(), &M71Protocol::messageHandlers, {9203}, 24);
    row("M72", M72Protocol(), &M72Protocol::messageHandlers, {9003, 9001, 9203, 9403, 9503}, 219);
    row("MCH", MCHProtocol(), &MCHProtocol::messageHandlers, {48878}, 254);
}

void TestFamilyCallbacks::handlerTables()
{
    QFETCH(int, type);
    QFETCH(int, expectedType);
    QFETCH(QList<int>, messages);
    QFETCH(QList<int>, expected);
    QCOMPARE(type, expectedType);
    QCOMPARE(messages, expected);
}

void TestFamilyCallbacks::recordsCopiedWhole_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("payloadSize");
    for (int i = 0; i < int(std::size(kRecordCases)); ++i) {
        const RecordCase& c = kRecordCases[i];
        const QByteArray base = QByteArray(c.family) + " " + QByteArray::number(c.message) + ": ";
        // Four payload sizes per record: exact, half by integer division (73 becomes 36), seven
        // bytes over, and empty.
        QTest::newRow(base + "exact") << i << c.size;
        QTest::newRow(base + "short") << i << c.size / 2;
        QTest::newRow(base + "long") << i << c.size + 7;
        QTest::newRow(base + "empty") << i << 0;
    }
}

void TestFamilyCallbacks::recordsCopiedWhole()
{
    QFETCH(int, index);
    QFETCH(int, payloadSize);
    const RecordCase& c = kRecordCases[index];
    // The pattern has no zero byte, so any zero in the record must come from the fill past the
    // payload's end.
    const QByteArray payload = pattern(payloadSize);
    const auto events = post(c.handlers, c.message, payload);

    // One event is expected even for an empty payload.
    QCOMPARE(events.size(), 1);
    QCOMPARE(posted->kinds[0], c.kind);
    QCOMPARE(QByteArray(events[0].typeName()), QByteArray(c.typeName));
    const QByteArray bytes = c.bytes(events[0]);
    // The record always keeps its full wire size; with a 100-byte record and a 50-byte payload,
    // the first 50 bytes match the payload and the last 50 are zero.
    QCOMPARE(bytes.size(), c.size);
    // The payload's first bytes, then zeros where it ended (never the
    // reader's buffer behind it).
    const int copied = qMin(payloadSize, c.size);
    QCOMPARE(bytes.left(copied), payload.left(copied));
    QCOMPARE(bytes.mid(copied), QByteArray(c.size - copied, '\0'));
}

void TestFamilyCallbacks::spectrumChannels_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QList<QList<quint32>>>("spectra");

    // M15 always posts 256 channels; 552 = 40 + 2 * 256, and in the long row the extra bytes are
    // ignored.
    QTest::newRow("M15 exact") << 15 << m15Spectrum(552) << QList<QList<quint32>>{channels(256, 256, 1)};
    QTest::newRow("M15 long") << 15 << m15Spectrum(600) << QList<QList<quint32>>{channels(256, 256, 1)};
    // A fixed count stays: the channels the payload did not carry read zero.
    QTest::newRow("M15 short") << 15 << m15Spectrum(100) << QList<QList<quint32>>{channels(256, 30, 1)};
    // Ten bytes do not reach offset 40, so all 256 channels read zero, yet a spectrum is still
    // posted.
    QTest::newRow("M15 header cut") << 15 << m15Spectrum(10) << QList<QList<quint32>>{channels(256, 0, 1)};

    QTest::newRow("M16 exact") << 16 << m16Spectrum(4, 4) << QList<QList<quint32>>{channels(4, 4, 1)};
    // Nine channels arrive but four are announced, so only four are kept.
    QTest::newRow("M16 long") << 16 << m16Spectrum(4, 9) << QList<QList<quint32>>{channels(4, 4, 1)};
    // An announced count is cut to the channels that arrived.
    QTest::newRow("M16 short") << 16 << m16Spectrum(1000, 3) << QList<QList<quint32>>{channels(3, 3, 1)};
    // Five are announced and two whole channels arrive plus one stray byte; the odd byte does not
    // make a third channel.
    QTest::newRow("M16 half a channel")
        << 16 << m16Spectrum(5, 2) + QByteArray(1, '\x7F') << QList<QList<quint32>>{channels(2, 2, 1)};
    // A negative or zero count still posts exactly one spectrum, but with no channels; the rows
    // include the lowest 16-bit value.
    QTest::newRow("M16 negative") << 16 << m16Spectrum(-1, 3) << QList<QList<quint32>>{{}};
    QTest::newRow("M16 most negative") << 16 << m16Spectrum(-32768, 3) << QList<QList<quint32>>{{}};
    QTest::newRow("M16 zero") << 16 << m16Spectrum(0, 3) << QList<QList<quint32>>{{}};
    // Thirteen bytes end inside the count field at offsets 12 and 13, so the spectrum is empty.
    QTest::newRow("M16 header cut") << 16 << QByteArray(13, '\x05') << QList<QList<quint32>>{{}};

    QTest::newRow("M22 exact") << 22 << m22Spectrum(1036) << QList<QList<quint32>>{channels(512, 512, 1)};
    QTest::newRow("M22 long") << 22 << m22Spectrum(1100) << QList<QList<quint32>>{channels(512, 512, 1)};
    // 512 channels are fixed; 20 bytes carry (20 - 12) / 2 = 4 of them.
    QTest::newRow("M22 short") << 22 << m22Spectrum(20) << QList<QList<quint32>>{channels(512, 4, 1)};

    // M38 posts two spectra per message, and each has its last channel zero even when the payload
    // carried a value there.
    QTest::newRow("M38 exact") << 38 << m38Spectra(3548)
                               << QList<QList<quint32>>{channels(1024, 1024, 1, true),
                                                        channels(256, 256, 5000, true)};
    QTest::newRow("M38 long") << 38 << m38Spectra(3600)
                              << QList<QList<quint32>>{channels(1024, 1024, 1, true),
                                                       channels(256, 256, 5000, true)};
    // The short payload fills 32 channels of the first spectrum and none of the second, which
    // still has 256 channels.
    QTest::newRow("M38 short") << 38 << m38Spectra(100)
                               << QList<QList<quint32>>{channels(1024, 32, 1, true),
                                                        channels(256, 0, 5000, true)};
}

namespace {

// Any family other than 15, 16 or 22 maps to M38, so rows for M38 must say 38 and nothing else.
HandlerTable tableOf(int family)
{
    switch (family) {
    case 15: return &M15Protocol::messageHandlers;
    case 16: return &M16Protocol::messageHandlers;
    case 22: return &M22Protocol::messageHandlers;
    default: return &M38Protocol::messageHandlers;
    }
}

int spectrumMessage(int family)
{
    // M15 and M16 both deliver their spectra as message 2020.
    return family == 22 ? 8350 : family == 38 ? 9000 : 2020;
}

int kindOf(int family)
{
    return family == 15 ? 1 : family == 16 ? 2 : family == 22 ? 6 : 16;
}

} // namespace

void TestFamilyCallbacks::spectrumChannels()
{
    QFETCH(int, family);
    QFETCH(QByteArray, payload);
    QFETCH(QList<QList<quint32>>, spectra);
    const auto events = post(tableOf(family), spectrumMessage(family), payload);
    // Two events for M38 and one for each other family.
    QCOMPARE(events.size(), spectra.size());
    for (int i = 0; i < events.size(); ++i) {
        QCOMPARE(posted->kinds[i], kindOf(family));
        QCOMPARE(QByteArray(events[i].typeName()), QByteArray("std::tr1::shared_ptr<Spectrum>"));
        const auto s = events[i].value<std::tr1::shared_ptr<Spectrum>>();
        QVERIFY(s);
        QCOMPARE(s->data(), spectra[i]);
        // channels() must report the same length as data(), including zero for the empty M16
        // spectra.
        QCOMPARE(s->channels(), int(spectra[i].size()));
    }
}

void TestFamilyCallbacks::spectrumHeaders_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<qulonglong>("liveTime");
    QTest::addColumn<qulonglong>("clockTime");
    QTest::addColumn<uint>("totalCount");
    QTest::addColumn<uint>("sequence");
    QTest::addColumn<float>("fwhm");
    QTest::addColumn<int>("type");
    // Signed wire times and sequence numbers keep their sign in 64 bits.
    QTest::newRow("M15") << 15 << m15Spectrum(552) << ~0ull << 300ull << 123456u << 77u << 0.0f << 0;
    // ~1ull is -2 widened; uint(-3) is the 16-bit sequence -3 sign-extended to 32 bits; -1.5 comes
    // from the stored -150.
    QTest::newRow("M16") << 16 << m16Spectrum(2, 2) << ~1ull << 600ull << 4000u << uint(-3) << -1.5f << 0;
    // The header is read even when no channels follow it.
    QTest::newRow("M16 no channels") << 16 << m16Spectrum(0, 0) << ~1ull << 600ull << 4000u << uint(-3)
                                     << -1.5f << 0;
    // The M22 header bytes land in total1, total2 and adcNum (see m22SpectrumTotals), so these
    // generic fields stay zero.
    QTest::newRow("M22") << 22 << m22Spectrum(1036) << 0ull << 0ull << 0u << 0u << 0.0f << 0;
    QTest::newRow("M38") << 38 << m38Spectra(3548) << 990ull << 1000ull << 55555u << 9u << 7.25f << 1;
}

void TestFamilyCallbacks::spectrumHeaders()
{
    QFETCH(int, family);
    QFETCH(QByteArray, payload);
    QFETCH(qulonglong, liveTime);
    QFETCH(qulonglong, clockTime);
    QFETCH(uint, totalCount);
    QFETCH(uint, sequence);
    QFETCH(float, fwhm);
    QFETCH(int, type);
    const auto events = post(tableOf(family), spectrumMessage(family), payload);
    // Keeps the loop below from passing with no events at all.
    QVERIFY(!events.isEmpty());
    for (const QVariant& e : events) {
        const auto s = e.value<std::tr1::shared_ptr<Spectrum>>();
        QCOMPARE(s->liveTime(), liveTime);
        QCOMPARE(s->clockTime(), clockTime);
        QCOMPARE(s->totalCount(), totalCount);
        QCOMPARE(s->sequenceNum(), sequence);
        QCOMPARE(s->fwhmCs137(), fwhm);
        QCOMPARE(s->spectrumType(), type);
    }
}

void TestFamilyCallbacks::m22SpectrumTotals()
{
    const auto events = post(&M22Protocol::messageHandlers, 8350, m22Spectrum(1036));
    QCOMPARE(events.size(), 1);
    const auto s = events[0].value<std::tr1::shared_ptr<Spectrum>>();
    // qobject_cast needs Spectrum to derive from QObject; it yields null, and fails the test,
    // unless the M22 handler built an M22Spectrum.
    const auto* m22 = qobject_cast<M22Spectrum*>(s.get());
    QVERIFY(m22);
    // 11, 22 and 3 are the u32 values that m22Spectrum writes at offsets 0, 4 and 8.
    QCOMPARE(m22->total1(), 11u);
    QCOMPARE(m22->total2(), 22u);
    QCOMPARE(m22->adcNum(), 3u);
}

void TestFamilyCallbacks::peakList_data()
{
    // Peak records are 73 bytes long and only whole ones are posted: 72 bytes give none, and 291 =
    // 3 * 73 + 72 gives three, the last 72 bytes being dropped.
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("records");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("72 bytes") << 72 << 0;
    QTest::newRow("one") << 73 << 1;
    QTest::newRow("two") << 146 << 2;
    QTest::newRow("three") << 219 << 3;
    QTest::newRow("three and a part") << 291 << 3;
}

void TestFamilyCallbacks::peakList()
{
    QFETCH(int, payloadSize);
    QFETCH(int, records);
    const QByteArray payload = pattern(payloadSize);
    const auto events = post(&M70Protocol::messageHandlers, 9002, payload);
    QCOMPARE(events.size(), records);
    for (int i = 0; i < records; ++i) {
        QCOMPARE(posted->kinds[i], 219);
        // Record i must equal the i-th 73-byte slice, so records are cut in order with no gap or
        // overlap.
        QCOMPARE(sharedBytes<M70_peak_data_t>(events[i]), payload.mid(73 * i, 73));
    }
}

void TestFamilyCallbacks::textMessage_data()
{
    // The kept length is the smallest of the announced count, the 4092-byte text field and the
    // bytes that arrived: 5000 announced with 4100 arriving keeps 4092, and 0xFFFFFFFF with 20
    // arriving keeps 20.
    QTest::addColumn<quint32>("announced");
    QTest::addColumn<int>("textBytes");
    QTest::addColumn<int>("length");
    QTest::newRow("exact") << 5u << 5 << 5;
    QTest::newRow("text longer than announced") << 3u << 10 << 3;
    QTest::newRow("announced past the field") << 5000u << 4100 << 4092;
    QTest::newRow("announced past what arrived") << 100u << 10 << 10;
    QTest::newRow("all ones") << 0xFFFFFFFFu << 20 << 20;
    QTest::newRow("empty") << 0u << 10 << 0;
}

void TestFamilyCallbacks::textMessage()
{
    QFETCH(quint32, announced);
    QFETCH(int, textBytes);
    QFETCH(int, length);
    const QByteArray text = pattern(textBytes, 64);
    const auto events = post(&MCHProtocol::messageHandlers, 48878, le32(announced) + text);
    QCOMPARE(events.size(), 1);
    QCOMPARE(posted->kinds[0], 254);
    QCOMPARE(QByteArray(events[0].typeName()), QByteArray("MCH_message"));
    const MCH_message m = events[0].value<MCH_message>();
    QCOMPARE(m.length(), quint32(length));
    QCOMPARE(m.text(), text.left(length));
    // Nothing past the text travels as if it were text.
    const QByteArray field(reinterpret_cast<const char*>(m.bytes) + 4, 4092);
    // Bytes past the kept length must be zero even when more arrived: in the 3-announced,
    // 10-arriving row, the 7 extra bytes are not copied.
    QCOMPARE(field.mid(length), QByteArray(4092 - length, '\0'));
}

void TestFamilyCallbacks::ignoredMessages_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("message");
    QTest::newRow("M15 2030") << 15 << 2030;
    QTest::newRow("M15 2105") << 15 << 2105;
    QTest::newRow("M38 9001") << 38 << 9001;
}

void TestFamilyCallbacks::ignoredMessages()
{
    QFETCH(int, family);
    QFETCH(int, message);
    // Confirms the handler exists, since post also returns nothing for an unregistered message.
    QVERIFY(handlerFor(tableOf(family)(), message));
    QCOMPARE(post(tableOf(family), message, pattern(40)).size(), 0);
}

QTEST_GUILESS_MAIN(TestFamilyCallbacks)
#include "tst_family_callbacks.moc"
