// The command wrappers of the family protocol classes as one table through
// the transaction seam: each row names the frames its wrapper must send (in
// order) and, where the wrapper shapes the request itself, the first request's
// bytes. The same table runs bound (the commands, the reply wait, the handle,
// true only on result 0) and unbound (false, nothing for a connection).
#include <QtTest>

#include <deque>
#include <functional>
#include <numeric>
#include <vector>

#include "protocols/M15Protocol.h"
#include "protocols/M16Protocol.h"
#include "protocols/M18Protocol.h"
#include "protocols/M20Protocol.h"
#include "protocols/M21Protocol.h"
#include "protocols/M22Protocol.h"
#include "protocols/M23Protocol.h"
#include "protocols/M24Protocol.h"
#include "protocols/M26Protocol.h"
#include "protocols/M32Protocol.h"
#include "support/le_bytes.h"
#include "support_qt/spectrometer_requests.h"

namespace {

using spectrometer_test::Bytes;
using spectrometer_test::hex;

// A handle value that differs from -1, so bound frames can be told apart from the unbound rows'
// -1.
constexpr int kHandle = 31;

// One object of every class, bound to kHandle or unbound.
struct Objects {
    // Every row gets all ten objects, so one call signature, taking Objects&, fits every class.
    M15Protocol m15;
    M16Protocol m16;
    M18Protocol m18;
    M20Protocol m20;
    M21Protocol m21;
    M22Protocol m22;
    M23Protocol m23;
    M24Protocol m24;
    M26Protocol m26;
    M32Protocol m32;

    // Binds each object with a null second argument. The unbound slot simply leaves this call out.
    void bindAll(int handle)
    {
        for (Protocol* p : std::initializer_list<Protocol*>{&m15, &m16, &m18, &m20, &m21, &m22,
                                                            &m23, &m24, &m26, &m32})
            p->bind(handle, nullptr);
    }
};

// Room for every reply and record a wrapper may write or send.
char g_buffer[200000];
// buf and text return the same static buffer, typed for void* and char* parameters. Replies
// written into it are never read back.
void* buf() { return g_buffer; }
char* text() { return g_buffer; }
// These are sinks for the wrappers' output parameters. Rows may pass one sink several times, and
// their values are never checked.
int g_int;
float g_float;
int16_t g_i16;
int32_t g_i32;
uint32_t g_u32;
quint16 g_q16;
qint16 g_qi16;

// Kind chooses the checks. Command rows must match the frame list exactly. Transfer rows in bound
// only need the control as their first frame. Computation rows must succeed and send nothing. Text
// rows have their result ignored, and refused skips them.
enum class Kind {
    Command,     // exactly the listed frames; true on result 0 throughout
    Transfer,    // a device file transfer: its first frame is the control 8402
    Computation, // no device traffic, true bound or not
    Text,        // a text result (its empty text on failure: replyText)
};

// What a path-form file transfer must put on the wire: the control operation
// that names the file (2 size, 3 open for reading, 4 commit of a write), the
// name and both selectors in it, the chunk limit, the time-out of every frame,
// and the bytes the transfer moves (the device's file size offered to a read,
// the data of a write).
struct FileOp {
    quint32 operation = 0; // 0: not a path-form file transfer
    // Compared with the control's 21-byte name field after zero padding.
    const char* name = "";
    // Read from offsets 28 and 32 of the control that carries the row's operation.
    quint32 selector1 = 0, selector2 = 0;
    // The largest chunk the wrapper asks for. chunkOf also caps it by the frame's room.
    int chunkLimit = 0;
    // Every frame of the transfer, controls and chunks alike, must carry this time-out.
    int timeoutMs = 0;
    // The sum of all chunk lengths. For a read, the scripted device also offers it as the file
    // size.
    int bytes = 0;
};

constexpr quint32 kSizeOp = 2, kReadOp = 3, kWriteOp = 4;
constexpr int kSizeTimeoutMs = 5500;
// This limit is larger than any frame, so chunkOf gives the frame's room instead. A 70000-byte
// write goes out as 65526 + 4474.
constexpr int kM32FileChunk = 1048575; // the M32 command functions and writeFile
// 0x30000 is 196608, which still exceeds a read's 65534-byte frame, so the M32 readFile row's
// 100000 bytes arrive as 65534 + 34466.
constexpr int kM32ReadChunk = 0x30000;

// A size query names the file in one control and moves no chunks, so bytes and chunkLimit stay at
// 0.
FileOp sizeOf(const char* name) { return {kSizeOp, name, 0, 0, 0, kSizeTimeoutMs, 0}; }

// commands is checked only for non-transfer kinds. request is compared only when non-empty, and
// only against the first frame.
struct Row {
    const char* name;
    std::function<bool(Objects&)> call;
    std::vector<int> commands;
    Bytes request = {}; // the first frame's request, when the wrapper shapes it
    Kind kind = Kind::Command;
    FileOp file = {};
};

// Wraps a call in a capture-less lambda that yields bool. Text rows use (call, true) to discard
// the text and report true.
#define W(expr) [](Objects& o) { return bool(expr); }

const std::vector<Row>& rows()
{
    // Rows with request bytes pin the encoding. For write1019, 0x1ABCD narrows to 0xABCD, sent as
    // CD AB, and 0x1FF narrows to FF followed by a zero byte. For write8545, -2 becomes FE FF FF
    // FF. write8026 sends 0xFE as a four-byte little-endian word. Built once, and row indexes
    // point into it.
    static const std::vector<Row> table = {
        // --- M15
        {"M15 exec1026", W(o.m15.exec1026()), {1026}},
        {"M15 exec1101", W(o.m15.exec1101()), {1101}},
        {"M15 read1013", W(o.m15.read1013(buf())), {1013}},
        {"M15 read1113", W(o.m15.read1113(&g_i16, &g_i16, &g_i16, &g_i16)), {1113}},
        {"M15 read1115", W(o.m15.read1115(&g_float)), {1115}},
        {"M15 read1116", W(o.m15.read1116(buf())), {1116}},
        {"M15 read1117", W(o.m15.read1117(buf())), {1117}},
        {"M15 read1118", W(o.m15.read1118(buf())), {1118}},
        {"M15 readIdent", W(o.m15.readIdent(buf())), {1109}},
        {"M15 write1022", W(o.m15.write1022(buf())), {1022}},
        {"M15 write1106", W(o.m15.write1106(0x1234)), {1106}, hex("3412")},
        {"M15 write1107", W(o.m15.write1107(1)), {1107}},
        {"M15 write1108", W(o.m15.write1108(1)), {1108}},
        {"M15 write1110", W(o.m15.write1110(0x1FF)), {1110}},
        {"M15 write1019 narrows to 16 and 8 bits", W(o.m15.write1019(quint16(0x1ABCD), quint8(0x1FF))),
         {1019}, hex("CDAB FF00")},
        {"M15 read1001", W((o.m15.read1001(), true)), {1001}, {}, Kind::Text},
        {"M15 computeGainCorrection",
         W(o.m15.computeGainCorrection(100, 0, 100, 0, 0, &g_int, &g_int)), {}, {},
         Kind::Computation},
        // --- M16
        {"M16 exec1023", W(o.m16.exec1023()), {1023}},
        {"M16 exec1026", W(o.m16.exec1026()), {1026}},
        {"M16 query1027", W(o.m16.query1027(5, nullptr, buf())), {1027}},
        {"M16 read1012", W(o.m16.read1012(buf())), {1012}},
        {"M16 read1017", W(o.m16.read1017(&g_float)), {1017}},
        {"M16 read1055", W(o.m16.read1055(buf())), {1055}},
        {"M16 read1056", W(o.m16.read1056(buf())), {1056}},
        {"M16 readFineGain", W(o.m16.readFineGain(0, buf(), &g_float)), {1005}},
        {"M16 readHighVoltage", W(o.m16.readHighVoltage(buf(), &g_float)), {1010}},
        {"M16 readOffset", W(o.m16.readOffset(0, buf(), &g_float)), {1003}},
        {"M16 readVoltages", W(o.m16.readVoltages(&g_float, &g_float, &g_float)), {1018}},
        {"M16 write1004", W(o.m16.write1004(1)), {1004}},
        {"M16 write1006", W(o.m16.write1006(1)), {1006}},
        {"M16 write1011", W(o.m16.write1011(1)), {1011}},
        {"M16 write1021And1022", W(o.m16.write1021And1022(buf())), {1021, 1022}},
        {"M16 write1032", W(o.m16.write1032(1)), {1032}},
        {"M16 write1019 after 1026", W(o.m16.write1019(0x0102)), {1026, 1019}},
        {"M16 readIdent", W((o.m16.readIdent(), true)), {1001}, {}, Kind::Text},
        {"M16 computeGainCorrection",
         W(o.m16.computeGainCorrection(100, 200, 110, 210, 1024, 0, 0, &g_int, &g_int, &g_u32,
                                       &g_int)),
         {}, {}, Kind::Computation},
        // --- M18
        {"M18 exec8028", W(o.m18.exec8028()), {8028}},
        {"M18 exec8031", W(o.m18.exec8031()), {8031}},
        {"M18 query8010", W(o.m18.query8010(1, 2, 3, buf())), {8010}},
        {"M18 query8012", W(o.m18.query8012(1, 2, 3, buf())), {8012}},
        {"M18 query8015", W(o.m18.query8015(1, 2, buf())), {8015}},
        {"M18 query8017", W(o.m18.query8017(1, &g_i32, &g_i32)), {8017}},
        {"M18 query8018", W(o.m18.query8018(1, 2, 3, buf())), {8018}},
        {"M18 query8024", W(o.m18.query8024(1, 2, 3, buf(), buf())), {8024}},
        {"M18 query8030", W(o.m18.query8030(1, 2, buf(), 16)), {8030}},
        {"M18 query8033", W(o.m18.query8033(1, 2, buf())), {8033}},
        {"M18 read8004", W(o.m18.read8004(buf())), {8004}},
        {"M18 read8006", W(o.m18.read8006(buf())), {8006}},
        {"M18 read8009", W(o.m18.read8009(&g_i32, &g_i32)), {8009}},
        {"M18 read8011", W(o.m18.read8011(&g_i32, &g_i32)), {8011}},
        {"M18 read8014", W(o.m18.read8014(&g_i32, &g_i32)), {8014}},
        {"M18 read8019", W(o.m18.read8019(buf())), {8019}},
        {"M18 read8022Short", W(o.m18.read8022Short(buf())), {8022}},
        {"M18 read8023", W(o.m18.read8023(&g_i32, &g_i32)), {8023}},
        {"M18 read8027", W(o.m18.read8027(buf())), {8027}},
        {"M18 read8032", W(o.m18.read8032(&g_i32, &g_i32)), {8032}},
        {"M18 write8005", W(o.m18.write8005(buf())), {8005}},
        {"M18 write8013", W(o.m18.write8013(1)), {8013}},
        {"M18 write8020", W(o.m18.write8020(buf())), {8020}},
        {"M18 write8025", W(o.m18.write8025(1)), {8025}},
        {"M18 read8022Long", W(o.m18.read8022Long(&g_int, buf(), 16)), {8022}},
        {"M18 write8026 as a 32-bit word", W(o.m18.write8026(0xFE)), {8026}, hex("FE000000")},
        {"M18 write8029", W(o.m18.write8029(1, 4, text())), {8029}},
        // --- M20
        {"M20 query8204", W(o.m20.query8204(1, buf())), {8204}},
        {"M20 query8207", W(o.m20.query8207(1, buf())), {8207}},
        {"M20 query8208", W(o.m20.query8208(1, buf(), 2, 3, &g_int)), {8208}},
        {"M20 read8008", W(o.m20.read8008(buf())), {8008}},
        {"M20 read8024", W(o.m20.read8024(buf())), {8024}},
        {"M20 read8212", W(o.m20.read8212(buf())), {8212}},
        {"M20 readParams", W(o.m20.readParams(buf())), {8201}},
        {"M20 readStatus", W(o.m20.readStatus(buf())), {8203}},
        {"M20 write8022", W(o.m20.write8022(1)), {8022}},
        {"M20 write8023", W(o.m20.write8023(1)), {8023}},
        {"M20 write8105", W(o.m20.write8105(1)), {8105}},
        {"M20 write8301", W(o.m20.write8301(buf())), {8301}},
        {"M20 writeParams", W(o.m20.writeParams(buf())), {8202}},
        {"M20 read8016", W(o.m20.read8016(&g_int, text())), {8016}},
        {"M20 query8205 second word 0", W(o.m20.query8205(7, buf())), {8205}, hex("07000000 00000000")},
        {"M20 write8206 sends 255", W(o.m20.write8206()), {8206}, hex("FF000000")},
        {"M20 write8209 second word 1", W(o.m20.write8209(7)), {8209}, hex("07000000 01000000")},
        {"M20 readFile", W(o.m20.readFile("a/b", buf(), 4, 10, &g_int)), {8211}},
        {"M20 writeFile", W(o.m20.writeFile("a/b", 0, buf(), 4)), {8210}},
        // --- M21
        {"M21 query8204", W(o.m21.query8204(1, buf())), {8204}},
        {"M21 read8008", W(o.m21.read8008(&g_u32)), {8008}},
        {"M21 read8024", W(o.m21.read8024(buf())), {8024}},
        {"M21 read8212", W(o.m21.read8212(buf())), {8212}},
        {"M21 read8213", W(o.m21.read8213(buf())), {8213}},
        {"M21 read8304", W(o.m21.read8304(buf())), {8304}},
        {"M21 readParams", W(o.m21.readParams(buf())), {8201}},
        {"M21 readStatus", W(o.m21.readStatus(buf())), {8203}},
        {"M21 write8022", W(o.m21.write8022(1)), {8022}},
        {"M21 write8023", W(o.m21.write8023(1)), {8023}},
        {"M21 write8105", W(o.m21.write8105(1)), {8105}},
        {"M21 write8301", W(o.m21.write8301(buf())), {8301}},
        {"M21 write8305", W(o.m21.write8305(1)), {8305}},
        {"M21 writeParams", W(o.m21.writeParams(buf())), {8202}},
        {"M21 read8016", W(o.m21.read8016(&g_int, text())), {8016}},
        {"M21 write8206 sends 255", W(o.m21.write8206()), {8206}, hex("FF000000")},
        {"M21 fileSize", W(o.m21.fileSize("meas/last.dat", &g_int)), {8209}},
        {"M21 writeFile", W(o.m21.writeFile("a", 0, buf(), 4)), {8210}},
        // A piece of 0 bytes (the seam's empty reply) ends the read.
        {"M21 readFile", W(o.m21.readFile("a", text(), 0, 10, &g_int)), {8211}},
        {"M21 writeRecordFiles", W(o.m21.writeRecordFiles(7)), {8210, 8210, 8210}},
        // --- M22
        {"M22 query8310", W(o.m22.query8310(1, 2, buf())), {8310}},
        {"M22 read8301", W(o.m22.read8301(buf())), {8301}},
        {"M22 read8303", W(o.m22.read8303(buf())), {8303}},
        {"M22 read8309", W(o.m22.read8309(&g_i32, &g_i32)), {8309}},
        {"M22 read8313", W(o.m22.read8313(buf())), {8313}},
        {"M22 readSpectrum", W(o.m22.readSpectrum(buf())), {8304}},
        {"M22 write8302", W(o.m22.write8302(buf())), {8302}},
        {"M22 write8305", W(o.m22.write8305(buf())), {8305}},
        {"M22 write8308", W(o.m22.write8308(1)), {8308}},
        {"M22 write8314", W(o.m22.write8314(1)), {8314}},
        {"M22 write8306Off", W(o.m22.write8306Off()), {8306}, hex("00")},
        {"M22 write8306On", W(o.m22.write8306On()), {8306}, hex("01")},
        // --- M32
        {"M32 exec8535", W(o.m32.exec8535()), {8535}},
        {"M32 read8008", W(o.m32.read8008(&g_u32)), {8008}},
        {"M32 read8520", W(o.m32.read8520(buf(), &g_u32)), {8520}},
        {"M32 read8540", W(o.m32.read8540(buf())), {8540}},
        {"M32 readParams", W(o.m32.readParams(buf())), {8201}},
        {"M32 readStatus", W(o.m32.readStatus(buf())), {8203}},
        {"M32 write8105", W(o.m32.write8105(1)), {8105}},
        {"M32 write8301", W(o.m32.write8301(buf(), &g_u32)), {8301}},
        {"M32 write8521", W(o.m32.write8521(buf(), &g_u32)), {8521}},
        {"M32 writeParams", W(o.m32.writeParams(buf())), {8202}},
        {"M32 write8206 value in a buffer", W(o.m32.write8206(0x01020304)), {8206}, hex("04030201")},
        {"M32 write8545 value in a buffer", W(o.m32.write8545(-2)), {8545}, hex("FEFFFFFF")},
        {"M32 readConcLut", W(o.m32.readConcLut(buf(), 1)), {8402}, {}, Kind::Transfer,
         {kReadOp, "log/conc_lut", 1, 0, kM32FileChunk, 2000, 116}},
        {"M32 writeConcLut", W(o.m32.writeConcLut(buf(), 1)), {8402}, {}, Kind::Transfer,
         {kWriteOp, "log/conc_lut", 1, 116, kM32FileChunk, 2000, 116}},
        {"M32 readHeadParams", W(o.m32.readHeadParams(buf(), 2)), {8402}, {}, Kind::Transfer,
         {kReadOp, "log/head_params", 2, 0, kM32FileChunk, 5000, 396}},
        {"M32 writeHeadParams", W(o.m32.writeHeadParams(buf(), 2)), {8402}, {}, Kind::Transfer,
         {kWriteOp, "log/head_params", 2, 396, kM32FileChunk, 5000, 396}},
        {"M32 readIpWindows", W(o.m32.readIpWindows(buf(), 70000, 3)), {8402}, {}, Kind::Transfer,
         {kReadOp, "log/ip_windows", 3, 0, kM32FileChunk, 2000, 70000}},
        {"M32 writeIpWindows", W(o.m32.writeIpWindows(buf(), 70000, 3)), {8402}, {},
         Kind::Transfer, {kWriteOp, "log/ip_windows", 3, 70000, kM32FileChunk, 2000, 70000}},
        {"M32 readFileSize", W(o.m32.readFileSize("log/x", &g_int)), {8402}, {}, Kind::Transfer,
         sizeOf("log/x")},
        {"M32 fileSize", W(o.m32.fileSize("log/x", &g_int)), {8402}, {}, Kind::Transfer,
         sizeOf("log/x")},
        {"M32 readSdRawSize", W(o.m32.readSdRawSize(&g_int)), {8402}, {}, Kind::Transfer,
         sizeOf("log/sd_raw")},
        {"M32 readSdRaw", W(o.m32.readSdRaw(3, 200, text(), &g_int)), {8402}, {}, Kind::Transfer,
         {kReadOp, "log/sd_raw", 3, 200, kM32FileChunk, 2000, 200 * 512}},
        {"M32 readFile", W(o.m32.readFile("log/x", text(), 100000, 4, 5, &g_int)), {8402}, {},
         Kind::Transfer, {kReadOp, "log/x", 4, 5, kM32ReadChunk, 5000, 100000}},
        {"M32 readLogInfo", W(o.m32.readLogInfo(text())), {8402}, {}, Kind::Transfer,
         {kReadOp, "log/info", 0, 0, 65535, 200, 70000}},
        {"M32 writeFile", W(o.m32.writeFile("log/x", 6, buf(), 70000)), {8402}, {},
         Kind::Transfer, {kWriteOp, "log/x", 6, 70000, kM32FileChunk, 2000, 70000}},
        // --- M23, M24, M26
        {"M23 readFile", W(o.m23.readFile("a", text(), 1000, 7, 8, 512)), {8402}, {},
         Kind::Transfer, {kReadOp, "a", 7, 8, 512, 1000, 1000}},
        {"M23 writeFile", W(o.m23.writeFile("a", buf(), 1000, 7, 8, 512)), {8402}, {},
         Kind::Transfer, {kWriteOp, "a", 7, 8, 512, 1000, 1000}},
        {"M24 readKind1", W(o.m24.readKind1(buf())), {8402}, {}, Kind::Transfer},
        {"M24 readKind2", W(o.m24.readKind2(buf())), {8402}, {}, Kind::Transfer},
        {"M24 readKind4", W(o.m24.readKind4(buf())), {8402}, {}, Kind::Transfer},
        {"M24 writeKind3", W(o.m24.writeKind3(buf())), {8402}, {}, Kind::Transfer},
        {"M24 writeKind5", W(o.m24.writeKind5(buf())), {8402}, {}, Kind::Transfer},
        {"M26 getStatus", W(o.m26.getStatus(reinterpret_cast<M26_status*>(buf()))), {8402}, {},
         Kind::Transfer},
        {"M26 readStatusFile", W(o.m26.readStatusFile(reinterpret_cast<M26_status*>(buf()))),
         {8402}, {}, Kind::Transfer},
        {"M26 readStabLogInfo", W(o.m26.readStabLogInfo(&g_u32, &g_u32, &g_u32, &g_u32)), {8402},
         {}, Kind::Transfer},
        {"M26 readStabLogEntry", W(o.m26.readStabLogEntry(0, 1, buf())), {8402}, {}, Kind::Transfer},
        {"M26 readMcaParams", W(o.m26.readMcaParams(buf())), {8402}, {}, Kind::Transfer},
        {"M26 writeMcaParams", W(o.m26.writeMcaParams(buf())), {8402}, {}, Kind::Transfer},
        {"M26 readParams", W(o.m26.readParams(buf())), {8402}, {}, Kind::Transfer},
        {"M26 writeParams", W(o.m26.writeParams(buf())), {8402}, {}, Kind::Transfer},
        {"M26 readRunStab", W(o.m26.readRunStab(buf())), {8402}, {}, Kind::Transfer},
        {"M26 writeRunStab", W(o.m26.writeRunStab(1)), {8402}, {}, Kind::Transfer},
        {"M26 clearStabLog", W(o.m26.clearStabLog()), {8402}, {}, Kind::Transfer},
        {"M26 computeGainCorrection",
         W(o.m26.computeGainCorrection(100, 200, 110, 210, 0.5f, &g_q16, &g_qi16, &g_qi16, &g_int)),
         {}, {}, Kind::Computation},
    };
    return table;
}

#undef W

// Byte-wise hex with spaces, so a failing QCOMPARE shows exactly which byte differs.
QByteArray hexOf(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())).toHex(' ');
}

// Each data row carries only its table index and is named by the row. bound, refused and unbound
// share these rows.
void addRows()
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < rows().size(); ++i)
        QTest::newRow(rows()[i].name) << int(i);
}

// A chunk and its 8-byte head must fit one frame's payload; a read's chunk
// comes back as a whole reply payload.
constexpr int kFramePayload = 65534;
constexpr int kChunkHead = 8;

// A write chunk shares its frame with the 8-byte head, so it can hold at most 65526 bytes. A read
// chunk fills a whole reply, up to 65534 bytes. The M23 rows' limit of 512 is below both, so it
// stands.
int chunkOf(const FileOp& f)
{
    const int frameRoom = f.operation == kWriteOp ? kFramePayload - kChunkHead : kFramePayload;
    return qMin(f.chunkLimit, frameRoom);
}

// A device that offers chunks and room without limit, so only the
// transfer's own chunk limit (and the frame) bound the chunks: the answer to
// the first control, one accepted answer per chunk, and the commit of a write.
std::deque<support::ScriptedAnswer> deviceFor(const FileOp& f)
{
    // A 28-byte reply whose fields all default to zero until an operation sets the ones it needs.
    support::ScriptedAnswer control;
    control.reply.assign(28, 0);
    std::deque<support::ScriptedAnswer> answers;
    // A size query gets a single answer, with 1234 at offset 0.
    if (f.operation == kSizeOp) {
        put32(control.reply, 0, 1234);
        return {control};
    }
    if (f.operation == kReadOp) {
        // For a read, the file size goes at offset 4 and the largest chunk at offset 16. A write
        // reads the largest chunk from offset 12 and the free capacity from offset 20.
        put32(control.reply, 4, quint32(f.bytes)); // file size
        put32(control.reply, 16, 0x7FFFFFFF);     // largest chunk
    } else {
        put32(control.reply, 12, 0x7FFFFFFF); // largest chunk
        put32(control.reply, 20, 0x7FFFFFFF); // free capacity
    }
    answers.push_back(control);
    // One answer per chunk, with parameter giving its length. For example, 1000 bytes under a 512
    // limit give 512 and 488. Read chunks also carry that many 0x5A bytes as their reply.
    for (int at = 0; at < f.bytes; at += chunkOf(f)) {
        support::ScriptedAnswer chunk;
        chunk.parameter = qMin(chunkOf(f), f.bytes - at);
        if (f.operation == kReadOp)
            chunk.reply.assign(size_t(chunk.parameter), 0x5A);
        answers.push_back(chunk);
    }
    // A write ends with its commit control, which gets the same accepted answer.
    if (f.operation == kWriteOp)
        answers.push_back(control); // the commit's answer
    return answers;
}

// Takes all 21 bytes from offset 4, padding included, so a truncated or unpadded name compares
// unequal.
QByteArray nameField(const Bytes& control)
{
    return QByteArray(reinterpret_cast<const char*>(control.data()) + 4, 21);
}

} // namespace

class TestFamilyWrappers : public QObject
{
    Q_OBJECT

private slots:
    void bound_data() { addRows(); }
    void bound();
    void refused_data() { addRows(); }
    void refused();
    void unbound_data() { addRows(); }
    void unbound();
    void fileTransfers_data();
    void fileTransfers();
    void m16Write1019NeedsAccepted1026();
    void replyText_data();
    void replyText();
    void m18RefusesWithoutSending_data();
    void m18RefusesWithoutSending();
    void overlongPathsAreNotWritten_data();
    void overlongPathsAreNotWritten();
};

// Bound: exactly the row's frames, on the handle, with the reply wait; true.
void TestFamilyWrappers::bound()
{
    QFETCH(int, index);
    const Row& row = rows()[size_t(index)];
    Objects o;
    o.bindAll(kHandle);
    // No answers are scripted, so the seam's default reply answers every frame. Command rows must
    // still return true.
    support::ScriptedTransact seam;
    const bool result = row.call(o);
    // Transfer rows only check that the control opens the exchange; fileTransfers checks the rest.
    if (row.kind == Kind::Transfer) {
        QVERIFY(!seam.sent.empty());
        QCOMPARE(seam.sent[0].command, 8402);
    } else {
        // A Text row's result is its discarded text, so only the other kinds must be true.
        QVERIFY(result || row.kind == Kind::Text);
        std::vector<int> sent;
        for (const auto& s : seam.sent)
            sent.push_back(s.command);
        // The full list is compared in order, so an extra, missing or reordered frame fails the
        // row.
        QCOMPARE(sent, row.commands);
        if (!row.request.empty())
            QCOMPARE(hexOf(seam.sent[0].payload), hexOf(row.request));
    }
    // This applies to every kind: each frame goes to the bound handle and waits for a reply.
    for (const auto& s : seam.sent) {
        QCOMPARE(s.id, kHandle);
        QCOMPARE(s.wait, 1);
    }
}

// A refusal, silence or a failed send is false (computations send nothing).
void TestFamilyWrappers::refused()
{
    QFETCH(int, index);
    const Row& row = rows()[size_t(index)];
    // Computations send nothing that could be refused. Text rows are covered by replyText.
    if (row.kind == Kind::Computation || row.kind == Kind::Text)
        QSKIP("no device traffic, or a text result (replyText)");
    Objects o;
    o.bindAll(kHandle);
    // 1 and 255 are refusals, and -1 is a failed send. Each gets its own seam with eight identical
    // answers, so every frame a wrapper sends meets the same result.
    for (int result : {1, 255, -1}) {
        support::ScriptedTransact seam;
        for (int i = 0; i < 8; ++i)
            seam.answers.push_back(support::ScriptedAnswer{.result = result});
        QVERIFY2(!row.call(o), qPrintable(QString::number(result)));
    }
}

// Unbound: the wrapper hands the library handle -1, which it refuses; no
// frame is addressed to any connection and the result is false. The
// computations need no connection and stay true.
void TestFamilyWrappers::unbound()
{
    QFETCH(int, index);
    const Row& row = rows()[size_t(index)];
    // The objects are never bound, so the wrappers address handle -1.
    Objects o;
    support::ScriptedTransact seam;
    for (int i = 0; i < 8; ++i)
        seam.answers.push_back(support::ScriptedAnswer{.result = -1});
    const bool result = row.call(o);
    // Text rows return their discarded text as true, so their result is not compared.
    if (row.kind != Kind::Text)
        QCOMPARE(result, row.kind == Kind::Computation);
    // Any frame that does go out must carry -1, not a real connection's handle.
    for (const auto& s : seam.sent)
        QCOMPARE(s.id, -1);
    if (row.kind == Kind::Computation)
        QVERIFY(seam.sent.empty());
}

// Only rows with a FileOp, the M32 and M23 path transfers, are run here. The M24 and M26 transfer
// rows have no FileOp.
void TestFamilyWrappers::fileTransfers_data()
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < rows().size(); ++i)
        if (rows()[i].file.operation != 0)
            QTest::newRow(rows()[i].name) << int(i);
}

// Every path-form file operation through a device that lets it finish: the
// control that names the file carries the row's name and both selectors,
// every frame the row's time-out, and the chunks are as large as the chunk
// limit (and the frame) allow until the row's bytes have moved.
void TestFamilyWrappers::fileTransfers()
{
    QFETCH(int, index);
    const Row& row = rows()[size_t(index)];
    const FileOp& f = row.file;
    Objects o;
    o.bindAll(kHandle);
    support::ScriptedTransact seam;
    // Scripts exactly the answers the transfer needs to finish, using the row's own sizes.
    seam.answers = deviceFor(f);
    QVERIFY(row.call(o));

    int named = 0;
    std::vector<int> chunks;
    for (const auto& s : seam.sent) {
        QCOMPARE(s.timeout_ms, f.timeoutMs);
        // Any frame other than a control is a chunk: 8404 for a read, 8403 for every other
        // operation. Its length is the word at payload offset 4.
        if (s.command != 8402) {
            QCOMPARE(s.command, f.operation == kReadOp ? 8404 : 8403);
            chunks.push_back(int(get32(s.payload, 4)));
            continue;
        }
        // Controls with another operation are skipped. Exactly one control must name the file with
        // the row's operation.
        if (get32(s.payload, 0) != f.operation)
            continue;
        ++named;
        QByteArray expected(f.name);
        // The row's name, padded with zeros to the field's 21 bytes.
        expected.resize(21, '\0');
        QCOMPARE(nameField(s.payload), expected);
        QCOMPARE(get32(s.payload, 28), f.selector1);
        QCOMPARE(get32(s.payload, 32), f.selector2);
    }
    QCOMPARE(named, 1);
    // A size query must send no chunks at all.
    if (f.operation == kSizeOp) {
        QVERIFY(chunks.empty());
        return;
    }
    QVERIFY(!chunks.empty());
    // The first chunk is as large as the limits allow. For the M23 readFile row, 1000 bytes under
    // a 512 limit give 512.
    QCOMPARE(chunks.front(), qMin(chunkOf(f), f.bytes));
    // The lengths must add up to the row's bytes, for example 512 + 488 = 1000.
    QCOMPARE(std::accumulate(chunks.begin(), chunks.end(), 0), f.bytes);
}

// When 1026 is refused, write1019 returns false, and the 1019 frame is never sent.
void TestFamilyWrappers::m16Write1019NeedsAccepted1026()
{
    M16Protocol p;
    p.bind(kHandle, nullptr);
    support::ScriptedTransact seam;
    seam.answers.push_back(support::scriptedRefused());
    QVERIFY(!p.write1019(5));
    QCOMPARE(seam.sent.size(), size_t(1));
    QCOMPARE(seam.sent[0].command, 1026);
}

// A reply without a zero yields only its first eight bytes, and a failed result yields empty text.
void TestFamilyWrappers::replyText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("expected");
    QTest::newRow("up to the zero") << QByteArray("AB12\0xyz", 8) << 0 << "AB12";
    QTest::newRow("no zero: all eight, nothing more") << QByteArray("ABCDEFGHIJ") << 0 << "ABCDEFGH";
    QTest::newRow("starts with zero") << QByteArray("\0ABC", 4) << 0 << "";
    QTest::newRow("failed") << QByteArray("ABCDEFGH") << 255 << "";
}

// read1001 (M15) and readIdent (M16) read the 8-byte reply of 1001 as text.
void TestFamilyWrappers::replyText()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QFETCH(QString, expected);
    M15Protocol m15;
    M16Protocol m16;
    m15.bind(kHandle, nullptr);
    m16.bind(kHandle, nullptr);
    support::ScriptedTransact seam;
    support::ScriptedAnswer a;
    a.result = result;
    a.reply.assign(reply.begin(), reply.end());
    // Two identical answers are scripted, one for each call.
    seam.answers = {a, a};
    QCOMPARE(m15.read1001(), expected);
    QCOMPARE(m16.readIdent(), expected);
    QCOMPARE(seam.sent[0].command, 1001);
    QCOMPARE(seam.sent[1].command, 1001);
}

void TestFamilyWrappers::m18RefusesWithoutSending_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("read8022Long without data") << 0;
    QTest::newRow("write8029 of 65 bytes") << 1;
}

void TestFamilyWrappers::m18RefusesWithoutSending()
{
    QFETCH(int, which);
    M18Protocol p;
    p.bind(kHandle, nullptr);
    support::ScriptedTransact seam;
    int count = 0;
    char data[65] = {};
    // A null data buffer for read8022Long, or 65 bytes for write8029, is refused before any frame
    // is sent.
    QVERIFY(!(which == 0 ? p.read8022Long(&count, nullptr, 16) : p.write8029(1, 65, data)));
    QVERIFY(seam.sent.empty());
}

void TestFamilyWrappers::overlongPathsAreNotWritten_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("field");
    // The field width is 32 bytes for M20 and M21, and 21 bytes for M23 and M32.
    QTest::newRow("M20 writeFile") << 0 << 32;
    QTest::newRow("M21 writeFile") << 1 << 32;
    QTest::newRow("M23 writeFile") << 2 << 21;
    QTest::newRow("M32 writeFile") << 3 << 21;
}

// A name one byte longer than the device's field would be cut into another
// file's name: nothing is sent. A name that fills the field goes out.
void TestFamilyWrappers::overlongPathsAreNotWritten()
{
    QFETCH(int, which);
    QFETCH(int, field);
    Objects o;
    o.bindAll(kHandle);
    const char data[4] = {1, 2, 3, 4};
    auto write = [&](const QString& path) {
        switch (which) {
        case 0: return o.m20.writeFile(path, 0, data, 4);
        case 1: return o.m21.writeFile(path, 0, data, 4);
        // M23's writeFile takes its arguments in a different order, with two selectors and a chunk
        // limit.
        case 2: return o.m23.writeFile(path, data, 4, 0, 0, 512);
        default: return o.m32.writeFile(path, 0, data, 4);
        }
    };
    {
        // Each block has its own seam, so the second block's sends are not mixed with the first's.
        support::ScriptedTransact seam;
        // One byte more than the field holds.
        QVERIFY(!write(QString(field + 1, QLatin1Char('n'))));
        QVERIFY(seam.sent.empty());
    }
    {
        support::ScriptedTransact seam;
        // The result is ignored here. A name that exactly fills the field only has to reach the
        // wire.
        write(QString(field, QLatin1Char('n')));
        QVERIFY(!seam.sent.empty());
    }
}

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestFamilyWrappers)
#include "tst_family_wrappers.moc"
