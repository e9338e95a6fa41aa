// The protocol classes of M38 to M72 and MCH without a device: their command
// wrappers as one table through the scripted transaction seam (command, unit,
// request bytes, reply wait), receiveData as a table of payloads and the
// signals they must (or must not) reach, and MCH text messages both ways at
// the edges of the text field.
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "device/MXXDevice.h"
#include "protocols/M38Protocol.h"
#include "protocols/M40Protocol.h"
#include "protocols/M41Protocol.h"
#include "protocols/M48Protocol.h"
#include "protocols/M50Protocol.h"
#include "protocols/M51Protocol.h"
#include "protocols/M55Protocol.h"
#include "protocols/M58Protocol.h"
#include "protocols/M60Protocol.h"
#include "protocols/M70Protocol.h"
#include "protocols/M71Protocol.h"
#include "protocols/M72Protocol.h"
#include "protocols/MCHProtocol.h"
#include "support/le_bytes.h"
#include "support/scripted_transact.h"
#include "support_qt/posted_events.h"
#include "support_qt/spectrometer_requests.h"

using spectrometer_test::Bytes;
using spectrometer_test::cat;
using spectrometer_test::hex;
using spectrometer_test::text;
using spectrometer_test::zeros;

namespace {

// The connection id every bound protocol gets. wrappers() checks that each sent frame carries it,
// so changing the value here needs no other edit.
constexpr int kHandle = 31;

// One object of each class, bound to the same (fake) connection id.
struct Protocols {
    // M48 has no member here. Its two tests each build their own M48Protocol.
    M38Protocol m38;
    M40Protocol m40;
    M41Protocol m41;
    M50Protocol m50;
    M51Protocol m51;
    M55Protocol m55;
    M58Protocol m58;
    M60Protocol m60;
    M70Protocol m70;
    M71Protocol m71;
    M72Protocol m72;
    MCHProtocol mch;

    // Each test makes a fresh Protocols, so a binding or an unbind in one test or data row never
    // carries over into the next.
    Protocols()
    {
        for (Protocol* p : std::initializer_list<Protocol*>{&m38, &m40, &m41, &m50, &m51, &m55, &m58,
                                                           &m60, &m70, &m71, &m72, &mch})
            p->bind(kHandle, nullptr);
    }
};

// A wrapper and the one frame it must send: its command, the unit in the
// parameter field (0 for the families without units), the request bytes and
// whether it waits for the reply.
struct WrapperCase {
    const char* name;
    // Each lambda is called twice in wrappers(), first under the scripted seam and then under
    // checkFailuresAreFalse. It must therefore declare its own output buffers and leave nothing
    // behind between calls.
    std::function<bool(Protocols&)> call;
    int command;
    // This is compared with the frame's parameter field. In the m50 query8101 case the argument
    // 0x10005 must still arrive as unit 5.
    int unit;
    // The expected payload, compared as hex text so that a mismatch prints readable bytes.
    Bytes request;
    // Most wrappers wait for the reply. The cases that send and move on give 0 as a sixth
    // initializer.
    int wait = 1;
};

// n copies of one character as bytes. It is used both to build arguments and to build the expected
// payloads.
Bytes repeat(char c, std::size_t n)
{
    return Bytes(n, uint8_t(c));
}

// The expected MCH frame: a 4-byte little-endian length followed by n text bytes. The
// 5000-character case still expects mchRecord(4092, 'm'), so the length field carries the cut
// length, not the length of the input.
Bytes mchRecord(std::size_t n, char c)
{
    return cat({le32(uint32_t(n)), repeat(c, n)});
}

// The table is a function-local static, so it is built once. wrappers_data and wrappers then index
// the very same entries, and the reference returned stays valid for the whole run.
const std::vector<WrapperCase>& wrapperCases()
{
    // Static storage, so the captureless lambdas below can name it. The expected seven bytes are
    // this record with its second byte (0x99) left out: 11, then 11 22 33 44 55 66.
    static const unsigned char m72Record[8] = {0x11, 0x99, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // Static for the same reason, and the pointer handed to write8105 stays valid. The value
    // 0x01020304 must leave as 04 03 02 01, low byte first.
    static const int value8105 = 0x01020304;
    // Worked cases in the table. write8028("abcdefghijkl") keeps "abcdefgh", and "ab" gets six
    // zero bytes. write8416(4, 1, 3) sends 1, then 0x3C = 60 = 3 × 20. write8501 cuts 100
    // characters to 63, and an empty text becomes one zero byte. write8011(1, 2, 3, 4) puts a
    // fixed 1 in the fourth slot. write8015 repeats its first value as an eleventh.
    // write8405(-2.75f) sends -2.
    static const std::vector<WrapperCase> cases = {
        // M38
        {"m38 write8014 float", [](Protocols& p) { return p.m38.write8014(1.5f); }, 8014, 0, hex("0000C03F")},
        {"m38 write8011", [](Protocols& p) { return p.m38.write8011(7); }, 8011, 0, hex("07000000")},
        {"m38 exec8012", [](Protocols& p) { return p.m38.exec8012(); }, 8012, 0, {}},
        // M40: the text is its first 8 UTF-8 bytes, zero padded
        {"m40 write8028 two characters", [](Protocols& p) { return p.m40.write8028("ab"); }, 8028, 0,
         cat({text("ab"), zeros(6)})},
        {"m40 write8028 twelve characters", [](Protocols& p) { return p.m40.write8028("abcdefghijkl"); },
         8028, 0, text("abcdefgh")},
        {"m40 write8105 the pointed value", [](Protocols& p) { return p.m40.write8105(&value8105); }, 8105,
         0, hex("04030201")},
        {"m40 write8025", [](Protocols& p) { return p.m40.write8025(1, 2); }, 8025, 0,
         hex("01000000 02000000")},
        // M41
        {"m41 write8018 four bytes", [](Protocols& p) { return p.m41.write8018(-2); }, 8018, 0,
         hex("FEFFFFFF")},
        // M50: the unit in the parameter field; the condenser at 5
        {"m50 readCondStatus", [](Protocols& p) { M50_cond_status s; return p.m50.readCondStatus(&s); },
         8303, 5, {}},
        {"m50 readHeaterStatus", [](Protocols& p) { M50_heater_status s; return p.m50.readHeaterStatus(0x204, &s); },
         8302, 0x204, {}},
        {"m50 writeHmiParams", [](Protocols& p) { return p.m50.writeHmiParams(9, "12345678"); }, 8202, 9,
         text("12345678")},
        {"m50 write8103 low 8 bits of the code",
         [](Protocols& p) { return p.m50.write8103(3, quint8(0x1FF & 0xFF), 5); }, 8103, 3,
         hex("FF000000 05000000")},
        {"m50 query8101", [](Protocols& p) { char b[64]; return p.m50.query8101(0x10005, 2, b); }, 8101, 5,
         hex("0200")},
        {"m50 restart waits", [](Protocols& p) { return p.m50.restart(6); }, 8021, 6, {}},
        {"m50 writeCond8413", [](Protocols& p) { return p.m50.writeCond8413(zeros(20).data()); }, 8413, 5,
         zeros(20)},
        // M51
        {"m51 read8301", [](Protocols& p) { char b[664]; return p.m51.read8301(7, b); }, 8301, 7, {}},
        {"m51 write8219", [](Protocols& p) { return p.m51.write8219(7, repeat('w', 44).data()); }, 8219, 7,
         repeat('w', 44)},
        {"m51 write8413 88 bytes", [](Protocols& p) { return p.m51.write8413(2, repeat('r', 88).data()); },
         8413, 2, repeat('r', 88)},
        {"m51 restart without waiting", [](Protocols& p) { return p.m51.restart(3); }, 8021, 3, {}, 0},
        // M55
        {"m55 query8311 mode 1",
         [](Protocols& p) { char r[56]; return p.m55.query8311(0x0102, 1.0f, 2.0f, r); }, 8311, 0,
         cat({hex("0100 0000"), zeros(12), hex("00000040 0000803F 0201 0000")})},
        {"m55 query8311 mode 0",
         [](Protocols& p) { return p.m55.query8311(0x0102, 1.0f, 2.0f, 3.0f, nullptr); }, 8311, 0,
         cat({hex("0000 0000 0000803F 00000040 00004040"), zeros(8), hex("0201 0000")})},
        {"m55 query8323 with a buffer",
         [](Protocols& p) { char b[16]; int n; return p.m55.query8323(4, 16, b, &n); }, 8323, 0,
         hex("04000000 10000000")},
        {"m55 query8323 without a buffer",
         [](Protocols& p) { return p.m55.query8323(4, 16, nullptr, nullptr); }, 8323, 0,
         hex("04000000 10000000"), 0},
        {"m55 readStatus with an argument",
         [](Protocols& p) { M55_status_t s; return p.m55.readStatus(&s, 9); }, 8200, 0, hex("09000000"), 0},
        {"m55 readStatus", [](Protocols& p) { M55_status_t s; return p.m55.readStatus(&s, 0); }, 8200, 0, {}},
        {"m55 write8305 float", [](Protocols& p) { return p.m55.write8305(-1.0f); }, 8305, 0, hex("000080BF")},
        // M58
        {"m58 write8220", [](Protocols& p) { return p.m58.write8220(1, -1, 0x0203, 0x0405); }, 8220, 0,
         hex("01000000 FFFFFFFF 0302 0504")},
        {"m58 exec8230", [](Protocols& p) { return p.m58.exec8230(); }, 8230, 0, {}},
        // M60: the main board is unit 2; texts cut to 63 bytes
        {"m60 write8412 to the main board", [](Protocols& p) { return p.m60.write8412(5); }, 8412, 2,
         hex("05000000")},
        {"m60 readMbStatus", [](Protocols& p) { M60_status_mb s; return p.m60.readMbStatus(&s); }, 8301, 2, {}},
        {"m60 readSteppersStatus",
         [](Protocols& p) { M60_status_steppers s; return p.m60.readSteppersStatus(&s); }, 8420, 2, {}},
        {"m60 readDspStatus", [](Protocols& p) { M60_status_dsp s; return p.m60.readDspStatus(9, &s); }, 8401,
         9, {}},
        {"m60 write8416 second times 20", [](Protocols& p) { return p.m60.write8416(4, 1, 3); }, 8416, 4,
         hex("01000000 3C000000")},
        {"m60 write8501 100 characters",
         [](Protocols& p) { return p.m60.write8501(4, QString(100, QLatin1Char('t'))); }, 8501, 4,
         repeat('t', 63)},
        {"m60 write8501 empty", [](Protocols& p) { return p.m60.write8501(4, QString()); }, 8501, 4, zeros(1)},
        {"m60 write8503 value 0 keeps the text",
         [](Protocols& p) { return p.m60.write8503(4, "abc", 0); }, 8503, 4, cat({zeros(1), text("abc"), zeros(1)})},
        // The device takes the length first (the command set's packing).
        {"m60 query8505 length then value",
         [](Protocols& p) { char b[16]; int n; return p.m60.query8505(4, b, 7, 16, &n); }, 8505, 4,
         hex("10000000 07000000")},
        {"m60 restart without waiting", [](Protocols& p) { return p.m60.restart(4); }, 8021, 4, {}, 0},
        // M70
        {"m70 write8010 three values", [](Protocols& p) { return p.m70.write8010(7, 8, 9); }, 8010, 0,
         hex("07000000 01000000 08000000 09000000")},
        {"m70 write8010 one value", [](Protocols& p) { return p.m70.write8010(7); }, 8010, 0,
         hex("07000000 00000000 00000000 00000000")},
        {"m70 write8011 four values", [](Protocols& p) { return p.m70.write8011(1, 2, 3, 4); }, 8011, 0,
         hex("01000000 02000000 03000000 01000000 04000000")},
        {"m70 write8011 fixed", [](Protocols& p) { return p.m70.write8011(); }, 8011, 0,
         hex("01000000 00000000 00000000 01000000 00000000")},
        {"m70 write8015 first value again",
         [](Protocols& p) { return p.m70.write8015(1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }, 8015, 0,
         hex("01000000 02000000 03000000 04000000 05000000 06000000 07000000 08000000 09000000 0A000000 "
             "01000000")},
        {"m70 writePa8310 to the amplifier", [](Protocols& p) { return p.m70.writePa8310(0xFE); }, 8310, 2,
         hex("FE000000")},
        // M71: the controller is unit 4
        {"m71 readStatus waits", [](Protocols& p) { M71_ctrl_status s; return p.m71.readStatus(&s, true); },
         8203, 4, {}},
        {"m71 readStatus without waiting",
         [](Protocols& p) { M71_ctrl_status s; return p.m71.readStatus(&s, false); }, 8203, 4, {}, 0},
        {"m71 restart without waiting", [](Protocols& p) { return p.m71.restart(); }, 8021, 4, {}, 0},
        {"m71 write8103", [](Protocols& p) { return p.m71.write8103(6, 200, -1); }, 8103, 6,
         hex("C8000000 FFFFFFFF")},
        // M72: the main unit is 3; the 8-byte record travels as 7 packed bytes
        {"m72 write8061 seven bytes", [](Protocols& p) { return p.m72.write8061(m72Record); }, 8061, 3,
         hex("11 11223344 5566")},
        {"m72 write8060 low byte", [](Protocols& p) { return p.m72.write8060(0x1234); }, 8060, 3, hex("34")},
        {"m72 write8405 truncated", [](Protocols& p) { return p.m72.write8405(-2.75f); }, 8405, 1,
         hex("FEFFFFFF")},
        {"m72 exec8505 unit 4", [](Protocols& p) { return p.m72.exec8505(); }, 8505, 4, {}},
        {"m72 write8067", [](Protocols& p) { return p.m72.write8067(0x1FF, repeat('q', 48).data()); }, 8067, 3,
         cat({hex("FF"), repeat('q', 48)})},
        // MCH: one frame, not waited for; the text field holds 4092 bytes
        {"mch one character", [](Protocols& p) { return p.mch.sendMessage("x"); }, 48878, 0, mchRecord(1, 'x'),
         0},
        {"mch 4092 bytes", [](Protocols& p) { return p.mch.sendMessage(QString(4092, QLatin1Char('m'))); },
         48878, 0, mchRecord(4092, 'm'), 0},
        {"mch 5000 bytes", [](Protocols& p) { return p.mch.sendMessage(QString(5000, QLatin1Char('m'))); },
         48878, 0, mchRecord(4092, 'm'), 0},
    };
    return cases;
}

} // namespace

Q_DECLARE_METATYPE(std::function<void(QVariant&)>)

class TestOtherProtocols : public QObject
{
    Q_OBJECT

private slots:
    void wrappers_data();
    void wrappers();
    void wrappersRefusedOnUnbound();
    void emptyTextsAndOutOfRangeValuesSendNothing();
    void textReads_data();
    void textReads();
    void failedQueryLeavesReplyAlone();
    void m58ReadFileStopsAtCapacity();
    void receiveData_data();
    void receiveData();
    void m48ProbeChangesOnlyOnChange();
    void m48ReceiveDataIsPublicSlot();
    void mchReceived_data();
    void mchReceived();
};

// Only the row index goes through the column, so WrapperCase needs no metatype registration. Each
// row takes the case's name as its label.
void TestOtherProtocols::wrappers_data()
{
    QTest::addColumn<int>("index");
    const auto& cases = wrapperCases();
    for (std::size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << int(i);
}

// Exactly one frame, as the case says; true on result 0 only (a refusal,
// silence and a failed send are false).
void TestOtherProtocols::wrappers()
{
    QFETCH(int, index);
    const WrapperCase& c = wrapperCases()[std::size_t(index)];
    // Fresh objects for every row, all bound to kHandle by the Protocols constructor.
    Protocols p;
    {
        // The inner block confines this seam to the one successful call. It is gone before
        // checkFailuresAreFalse runs the same call again.
        support::ScriptedTransact seam;
        // No answer is scripted here, so the seam's default reply is what lets the call return
        // true.
        QVERIFY(c.call(p));
        // Exactly one frame. A wrapper that sent a second frame, or none, fails here even if its
        // first frame matched.
        QCOMPARE(seam.sent.size(), std::size_t(1));
        QCOMPARE(seam.sent[0].id, kHandle);
        QCOMPARE(seam.sent[0].command, c.command);
        QCOMPARE(seam.sent[0].parameter, c.unit);
        // The wait flag is checked separately from the payload. A wrapper that sends the right
        // bytes but waits when the table says not to (or the reverse) fails here.
        QCOMPARE(seam.sent[0].wait, c.wait);
        QCOMPARE(spectrometer_test::hexOf(seam.sent[0].payload), spectrometer_test::hexOf(c.request));
    }
    spectrometer_test::checkFailuresAreFalse([&] { return c.call(p); });
}

// Unbound, every wrapper passes -1, which the library refuses without sending.
void TestOtherProtocols::wrappersRefusedOnUnbound()
{
    // Every protocol is unbound before any wrapper runs, so the whole table is tried against
    // unbound objects.
    Protocols p;
    for (Protocol* q : std::initializer_list<Protocol*>{&p.m38, &p.m40, &p.m41, &p.m50, &p.m51, &p.m55,
                                                       &p.m58, &p.m60, &p.m70, &p.m71, &p.m72, &p.mch})
        q->unbind();
    // The same lambdas as in wrappers(). The case name labels any wrapper that still returns true.
    for (const WrapperCase& c : wrapperCases())
        QVERIFY2(!c.call(p), c.name);
    // The gain correction sends nothing, so it still succeeds while unbound. It must refuse a zero
    // in either its first or its second argument.
    float coarse = 1.0f, fine = 1.0f;
    int changed = 0;
    QVERIFY(p.m38.computeGainCorrection(662.0f, 640.0f, 2.0f, &coarse, &fine, &changed));
    QVERIFY(!p.m38.computeGainCorrection(0.0f, 640.0f, 2.0f, &coarse, &fine, &changed));
    QVERIFY(!p.m38.computeGainCorrection(662.0f, 0.0f, 2.0f, &coarse, &fine, &changed));
}

void TestOtherProtocols::emptyTextsAndOutOfRangeValuesSendNothing()
{
    Protocols p;
    // The seam records any frame that would leave. The final size check proves that each rejection
    // happens before sending.
    support::ScriptedTransact seam;
    QVERIFY(!p.mch.sendMessage(QString()));
    QVERIFY(!p.m40.write8105(nullptr));
    // The value 3.0e9 lies beyond the int32 maximum of 2147483647, which write8405 would need to
    // convert it to. This is unlike -2.75f in the table, which converts to -2.
    QVERIFY(!p.m72.write8405(3.0e9f));
    QVERIFY(!p.m72.write8405(std::numeric_limits<float>::quiet_NaN()));
    QCOMPARE(seam.sent.size(), std::size_t(0));
}

void TestOtherProtocols::textReads_data()
{
    // The same three 8-byte replies are tried for each of the five families' read8001.
    QTest::addColumn<int>("family");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected");
    for (int family : {50, 51, 60, 71, 72}) {
        const QByteArray f = QByteArray::number(family);
        // No zero byte among the eight, so all eight characters are kept.
        QTest::newRow(f + " eight characters") << family << QByteArray("ABCDEFGH") << "ABCDEFGH";
        // A zero first byte gives an empty string.
        QTest::newRow(f + " zero first") << family << QByteArray("\0BCDEFGH", 8) << QString();
        // Reading stops at the first zero byte, so "AB\0DEFGH" yields "AB" and the bytes after the
        // zero are ignored.
        QTest::newRow(f + " short") << family << QByteArray("AB\0DEFGH", 8) << "AB";
    }
}

void TestOtherProtocols::textReads()
{
    QFETCH(int, family);
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    Protocols p;
    support::ScriptedTransact seam;
    support::ScriptedAnswer a;
    a.reply.assign(reply.begin(), reply.end());
    // Answers are consumed in order. The first read8001 gets this reply, and the second gets the
    // refusal pushed next.
    seam.answers.push_back(a);
    seam.answers.push_back(support::scriptedRefused());
    auto read = [&] {
        switch (family) {
        case 50: return p.m50.read8001(6);
        case 51: return p.m51.read8001(6);
        case 60: return p.m60.read8001(6);
        case 71: return p.m71.read8001(6);
        // Family 72 reaches m72 through the default branch.
        default: return p.m72.read8001(6);
        }
    };
    QCOMPARE(read(), expected);
    QCOMPARE(seam.sent[0].command, 8001);
    QCOMPARE(seam.sent[0].parameter, 6);
    // A refused read returns an empty string, not the text of the earlier reply.
    QCOMPARE(read(), QString()); // refused
    // The preset 77 shows that a timed-out read8100 overwrites its output with 0 rather than
    // leaving it as it was.
    quint32 value = 77;
    seam.answers.push_back(support::scriptedTimeout());
    QVERIFY(!p.m50.read8100(1, value));
    QCOMPARE(value, 0u);
}

void TestOtherProtocols::failedQueryLeavesReplyAlone()
{
    Protocols p;
    support::ScriptedTransact seam;
    support::ScriptedAnswer a;
    // A nonzero result is a refusal even though 56 reply bytes came back. The caller's buffer must
    // keep its 0x5A bytes, so the reply is copied only when the result is 0.
    a.result = 1;
    a.reply.assign(56, 0xEE); // a refusal that carried bytes all the same
    seam.answers.push_back(a);
    std::vector<uint8_t> reply(56, 0x5A);
    QVERIFY(!p.m55.query8311(1, 1.0f, 2.0f, reply.data()));
    QCOMPARE(reply, std::vector<uint8_t>(56, 0x5A));

    // M51 records are zeroed before the read: no payload, all zero.
    std::vector<uint8_t> record(664, 0x5A);
    QVERIFY(p.m51.read8301(1, record.data()));
    QCOMPARE(record, std::vector<uint8_t>(664, 0));
    // M55's status with an argument: sent, the record stays zero.
    M55_status_t status;
    std::memset(status.bytes, 0x5A, sizeof status.bytes);
    // The record is checked over its first 248 bytes.
    QVERIFY(p.m55.readStatus(&status, 3));
    QCOMPARE(std::vector<uint8_t>(status.bytes, status.bytes + 248), std::vector<uint8_t>(248, 0));
}

// The caller's capacity bounds the download: a chunk that would pass it stops
// the read with false, after the chunks that fitted.
void TestOtherProtocols::m58ReadFileStopsAtCapacity()
{
    Protocols p;
    support::ScriptedTransact seam;
    // Open, select, then two 100-byte chunks. With a capacity of 150, the first chunk fits (100 ≤
    // 150). The second would bring the total to 200, past 150, so the read stops there with false.
    seam.answers = {support::storedOpened(7), support::storedSelected(1, 2, 3),
                    support::m58StoredChunk(Bytes(100, 1), 100), support::m58StoredChunk(Bytes(100, 2), 100)};
    std::vector<uint8_t> buffer(150, 0);
    int s1 = -1, s2 = -1, s3 = -1, bytesRead = -1;
    QVERIFY(!p.m58.readFile(4, 5, 6, 7, 8, 9, &s1, &s2, &s3, buffer.data(), int(buffer.size()), &bytesRead));
    // Four frames went out, yet only three answers are scripted before the chunk that overflows.
    QCOMPARE(seam.sent.size(), std::size_t(4));
    QCOMPARE(seam.sent[1].command, 8211);
    // The six readFile arguments 4 to 9 go out as int32 values, padded with 44 zero bytes.
    QCOMPARE(seam.sent[1].payload, cat({hex("04000000 05000000 06000000 07000000 08000000 09000000"), zeros(44)}));
    QCOMPARE(seam.sent[2].payload, hex("00000000 07000000 05000000"));
    QCOMPARE(s1, 1);
    // On this failing path bytesRead stays 0, although the first chunk was copied.
    QCOMPARE(bytesRead, 0);
    // Byte 99 holds the first chunk and byte 100 is untouched, so nothing of the second chunk was
    // written.
    QCOMPARE(buffer[99], uint8_t(1));
    QCOMPARE(buffer[100], uint8_t(0));

    // A failed chunk is never the end of the object; an empty first chunk is.
    support::ScriptedTransact again;
    again.answers = {support::storedOpened(7), support::storedSelected(1, 2, 3), support::scriptedTimeout()};
    // A timed-out chunk makes the read false. It is not taken as the end of the object, and null
    // size pointers are accepted.
    QVERIFY(!p.m58.readFile(4, 5, 6, 7, 8, 9, nullptr, nullptr, nullptr, buffer.data(), 150, &bytesRead));
    support::ScriptedTransact empty;
    empty.answers = {support::storedOpened(7), support::storedSelected(1, 2, 3),
                     support::m58StoredChunk({}, 0)};
    // An empty first chunk ends the download with true and 0 bytes read.
    QVERIFY(p.m58.readFile(4, 5, 6, 7, 8, 9, nullptr, nullptr, nullptr, buffer.data(), 150, &bytesRead));
    QCOMPARE(bytesRead, 0);
    // A failed open leaves the sizes at 0.
    support::ScriptedTransact refused;
    refused.answers = {support::scriptedRefused()};
    QVERIFY(!p.m58.readFile(4, 5, 6, 7, 8, 9, &s1, &s2, &s3, buffer.data(), 150, &bytesRead));
    // s1 was 1 from the first read. A refused open resets it and s3 to 0.
    QCOMPARE(s1, 0);
    QCOMPARE(s3, 0);
}

namespace {

// A default-constructed record in a tr1 shared_ptr, wrapped in a QVariant, which is the form
// receiveData is given in these rows.
template <class Record>
QVariant recordVariant()
{
    return QVariant::fromValue(std::tr1::shared_ptr<Record>(new Record));
}

// Only the channel count and the spectrum type vary. The other constructor values are the same in
// every row.
QVariant spectrumVariant(int channels, int type)
{
    std::tr1::shared_ptr<Spectrum> s(new Spectrum(DataType(channels, 1), 1, 2, 3, 4, 0.5f));
    s->setSpectrumType(type);
    return QVariant::fromValue(s);
}

} // namespace

// Accepted and signalled are independent. m38 accepts type 0 and 512-channel spectra but emits
// nothing, m50 accepts anything, even an empty QVariant, without a signal, and m55 rejects an
// empty one.
void TestOtherProtocols::receiveData_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QVariant>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("signal"); // the one signal emitted, empty: none

    // The channel count picks the signal: 1024 channels reach spectrumData and 256 reach
    // spectrumData256.
    QTest::newRow("m38 1024 channels") << "m38" << spectrumVariant(1024, 1) << true << "spectrumData";
    QTest::newRow("m38 256 channels") << "m38" << spectrumVariant(256, 1) << true << "spectrumData256";
    QTest::newRow("m38 swallows type 0") << "m38" << spectrumVariant(1024, 0) << true << "";
    QTest::newRow("m38 swallows 512 channels") << "m38" << spectrumVariant(512, 1) << true << "";
    QTest::newRow("m38 other record") << "m38" << recordVariant<M40_spect16d>() << false << "";
    QTest::newRow("m40 spectra") << "m40" << recordVariant<M40_spect16d>() << true << "spectrumData";
    QTest::newRow("m40 spectrum") << "m40" << spectrumVariant(256, 1) << false << "";
    QTest::newRow("m41 frame") << "m41" << recordVariant<M41_frame>() << true << "frameData";
    QTest::newRow("m41 status") << "m41" << recordVariant<M41_status>() << true << "statusData";
    QTest::newRow("m50 anything") << "m50" << recordVariant<M41_frame>() << true << "";
    QTest::newRow("m50 empty") << "m50" << QVariant() << true << "";
    QTest::newRow("m55 status") << "m55" << recordVariant<M55_status_t>() << true << "statusChanged";
    QTest::newRow("m55 empty") << "m55" << QVariant() << false << "";
    QTest::newRow("m58 identify") << "m58" << recordVariant<M58_identify_results>() << true
                                  << "identifyResultsData";
    QTest::newRow("m58 spectra") << "m58" << recordVariant<M58_spectra>() << true << "spectraData";
    QTest::newRow("m58 other") << "m58" << recordVariant<M60_status_mb>() << false << "";
    QTest::newRow("m60 steppers") << "m60" << recordVariant<M60_status_steppers>() << true
                                  << "statusSteppersData";
    QTest::newRow("m60 spectra") << "m60" << recordVariant<M60_spect_event>() << true << "spectraData";
    QTest::newRow("m70 peak") << "m70" << recordVariant<M70_peak_data_t>() << true << "peakData";
    QTest::newRow("m70 transfer") << "m70" << recordVariant<M70_xfer_complete_t>() << true << "xferComplete";
    QTest::newRow("m70 M72 status") << "m70" << recordVariant<M72_status_t>() << false << "";
    QTest::newRow("m71 status") << "m71" << recordVariant<M71_ctrl_status>() << true << "ctrlStatus";
    QTest::newRow("m72 trigger") << "m72" << recordVariant<M72_trigger_status_t>() << true
                                 << "triggerStatusChanged";
    QTest::newRow("m72 status") << "m72" << recordVariant<M72_status_t>() << true << "drStatusChanged";
    QTest::newRow("m72 M70 status") << "m72" << recordVariant<M70_status_t>() << false << "";
    QTest::newRow("mch other") << "mch" << QVariant(QStringLiteral("text")) << false << "";
}

void TestOtherProtocols::receiveData()
{
    QFETCH(QString, protocol);
    QFETCH(QVariant, payload);
    QFETCH(bool, accepted);
    QFETCH(QString, signal);

    Protocols p;
    // m51 has no entry because no row names it. at() throws on a name missing from the map.
    const std::map<QString, Protocol*> byName = {
        {"m38", &p.m38}, {"m40", &p.m40}, {"m41", &p.m41}, {"m50", &p.m50}, {"m55", &p.m55}, {"m58", &p.m58},
        {"m60", &p.m60}, {"m70", &p.m70}, {"m71", &p.m71}, {"m72", &p.m72}, {"mch", &p.mch}};
    Protocol* target = byName.at(protocol);
    // Every signal of the class, by name.
    QStringList emitted;
    const QMetaObject* meta = target->metaObject();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Starting at Protocol's own method count skips every signal inherited from Protocol and
    // QObject. Only signals declared below Protocol are spied on.
    for (int i = Protocol::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal)
            spies.emplace_back(new QSignalSpy(target, m));
    }
    // The spies exist before the call, so every emission it makes is caught.
    QCOMPARE(target->receiveData(payload), accepted);
    for (const auto& spy : spies) {
        // Each emission adds the signal's name, the text before '('. A signal emitted twice
        // appears twice and fails against the single expected name.
        for (int n = 0; n < spy->count(); ++n)
            emitted << QString::fromLatin1(spy->signal()).section('(', 0, 0);
    }
    QCOMPARE(emitted, signal.isEmpty() ? QStringList() : QStringList{signal});
}

void TestOtherProtocols::m48ProbeChangesOnlyOnChange()
{
    M48Protocol m48;
    QSignalSpy changes(&m48, &M48Protocol::probeConnectionChanged);
    auto notify = [&](qint32 value) {
        M23_status_info info;
        info.set_status_value(value);
        QVariant v = QVariant::fromValue(info);
        return m48.receiveData(v);
    };
    // The probe starts out disconnected, so a first value of 0 changes nothing and emits nothing.
    QVERIFY(notify(0)); // nothing before any nonzero value
    QVERIFY(notify(3));
    // 3 then 7 are both nonzero. Only the first of them flips the state, so only one change is
    // emitted.
    QVERIFY(notify(7));
    m48.unbind();
    // unbind leaves the probe state as it was. The following 0 is therefore still a change, and
    // emits false.
    QVERIFY(m48.isProbeConnected()); // kept across unbind
    QVERIFY(notify(0));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes[0][0].toBool(), true);
    QCOMPARE(changes[1][0].toBool(), false);
    QVariant other = spectrumVariant(256, 1);
    // M48 rejects a spectrum record.
    QVERIFY(!m48.receiveData(other));
    QCOMPARE(M48Protocol::modelName(), QStringLiteral("DAW-760"));
    QCOMPARE(m48.type(), 72);
}

// Receivers that connect by name reach receiveData through the class's own
// meta-object: a public slot right after its signal.
void TestOtherProtocols::m48ReceiveDataIsPublicSlot()
{
    M48Protocol m48;
    const QMetaObject* mo = m48.metaObject();
    // The first method M48 declares itself is the probeConnectionChanged signal.
    QCOMPARE(mo->method(mo->methodOffset()).name(), QByteArray("probeConnectionChanged"));
    const int slot = mo->indexOfSlot("receiveData(QVariant&)");
    // receiveData must come right after that signal and be public, so that lookups by name on this
    // meta-object find it.
    QCOMPARE(slot, mo->methodOffset() + 1);
    QCOMPARE(mo->method(slot).access(), QMetaMethod::Public);

    QSignalSpy changes(&m48, &M48Protocol::probeConnectionChanged);
    M23_status_info info;
    info.set_status_value(5);
    QVariant v = QVariant::fromValue(info);
    bool accepted = false;
    // The direct connection runs the slot synchronously, so its bool result is already in accepted
    // when invokeMethod returns.
    QVERIFY(QMetaObject::invokeMethod(&m48, "receiveData", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, accepted), Q_ARG(QVariant&, v)));
    QVERIFY(accepted);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes[0][0].toBool(), true);
}

void TestOtherProtocols::mchReceived_data()
{
    QTest::addColumn<quint32>("lengthField");
    QTest::addColumn<int>("carried"); // text bytes in the payload
    QTest::addColumn<int>("delivered");
    // In every row the delivered count is the smallest of the length field, the bytes carried and
    // the 4092-byte text field. For example, 5000 carried gives 4092, and a length of 100 with
    // only 10 carried gives 10.
    QTest::newRow("empty") << 0u << 0 << 0;
    QTest::newRow("4092 bytes") << 4092u << 4092 << 4092;
    QTest::newRow("length over the field") << 5000u << 5000 << 4092;
    QTest::newRow("length over what arrived") << 100u << 10 << 10;
}

void TestOtherProtocols::mchReceived()
{
    QFETCH(quint32, lengthField);
    QFETCH(int, carried);
    QFETCH(int, delivered);
    MXXDevice device;
    // The test captures what the handler posts instead of letting the device process it.
    PostedEvents posted(device);
    MCHProtocol mch;
    QSignalSpy messages(&mch, &MCHProtocol::message);
    Bytes payload = cat({le32(lengthField), repeat('z', std::size_t(carried))});
    // The payload goes through the handler registered for command 48878 in MCH's own handler list.
    posted.deliver(handlerFor(MCHProtocol::messageHandlers(), 48878), 48878, payload);
    // The handler posts one item, of kind 254. That item is the QVariant passed to receiveData
    // next.
    QCOMPARE(posted.data.size(), 1);
    QCOMPARE(posted.kinds[0], 254);
    QVERIFY(mch.receiveData(posted.data[0]));
    QCOMPARE(messages.count(), 1);
    // One message signal, carrying exactly the delivered number of 'z' characters.
    QCOMPARE(messages[0][0].toString(), QString(delivered, QLatin1Char('z')));
}

QTEST_GUILESS_MAIN(TestOtherProtocols)
#include "tst_other_protocols.moc"
