/*
 * Converts between the device's little-endian wire records and the program's types: text fields
 * for requests, spectra from reply payloads, the named-spectrum record, and the chunked read of a
 * stored data object. buildSpectrum takes its channels from spectrumChannels and its header values
 * from the layout's field table through readValue, whose reads past the payload give zero, so a
 * short payload yields zeros instead of a failure. readStoredObject runs three commands in order:
 * open, which yields a transfer id; the object request, whose answer fills out1 to out3; then
 * chunk reads by offset until a chunk reports length zero.
 */
#include "protocols/SpectrometerMessages.h"

#include <QByteArray>

#include <limits>
#include <vector>

// ---------------------------------------------------------------------------
// Request text fields

void putTextField(unsigned char* field, std::size_t size, const QString& text)
{
    // The field is filled with the first size bytes of the UTF-8 form and zero-padded. Example:
    // "ABC" in a field of 8 gives 41 42 43 and five zeros. A text of size bytes or more fills the
    // field with no terminating zero.
    const QByteArray utf8 = text.toUtf8();
    const std::size_t n = qMin(std::size_t(utf8.size()), size);
    if (n)
        std::memcpy(field, utf8.constData(), n);
    if (n < size)
        std::memset(field + n, 0, size - n);
}

void putTextField(unsigned char* field, std::size_t size, const char* text)
{
    // strnlen limits the scan to size bytes, and a null text gives an all-zero field.
    const std::size_t n = text ? strnlen(text, size) : 0;
    if (n)
        std::memcpy(field, text, n);
    if (n < size)
        std::memset(field + n, 0, size - n);
}

// ---------------------------------------------------------------------------
// Spectrum builder

namespace {

// spectrumTypeForCode looks up a wire code here and gives 0 for any code not listed. Only the rows
// for 2 and 4 pair two different numbers.
constexpr SpectrumCodeRow kCodes[] = {
    {1, 1}, // live spectrum
    {3, 3}, // assay
    {6, 6}, // identification
    {2, 4}, // Cs stabilisation
    {4, 2}, // accumulated
    {5, 5}, // background calibration
};

// These are byte offsets into the reply payload. With fwhmDivisor 100, a raw Fwhm of 850 becomes
// 8.5.
constexpr SpectrumFieldRow kSpectrometerFields[] = {
    {SpectrumField::Fwhm, 6, WireType::U16},
    {SpectrumField::SequenceNum, 8, WireType::U16},
    {SpectrumField::DeviceFloat2, 14, WireType::F32},
    {SpectrumField::DeviceInt2, 20, WireType::U32},
    {SpectrumField::DeviceInt1, 24, WireType::U32},
    {SpectrumField::DeviceFloat1, 28, WireType::F32},
    {SpectrumField::DeviceInt3, 44, WireType::U32},
    {SpectrumField::DeviceInt4, 48, WireType::U32},
    {SpectrumField::DeviceInt5, 52, WireType::U32},
    {SpectrumField::DeviceInt6, 56, WireType::U32},
    {SpectrumField::DeviceInt7, 104, WireType::U32},
    {SpectrumField::ClockTime, 108, WireType::U64},
    {SpectrumField::LiveTime, 116, WireType::U64},
    {SpectrumField::TotalCount, 124, WireType::U16},
};

// One header value, read with its wire type; past the payload it is zero.
struct WireValue {
    // u holds the integer or the raw bits, and f holds the numeric value.
    quint64 u = 0;
    double f = 0;
};

WireValue readValue(const unsigned char* p, std::size_t len, std::size_t off, WireType t)
{
    WireValue v;
    switch (t) {
    case WireType::U16: v.u = wire::readLE<quint16>(p, len, off); v.f = double(v.u); break;
    case WireType::U32: v.u = wire::readLE<quint32>(p, len, off); v.f = double(v.u); break;
    case WireType::U64: v.u = wire::readLE<quint64>(p, len, off); v.f = double(v.u); break;
    case WireType::I16: {
        const qint16 i = wire::readLE<qint16>(p, len, off);
        // Signed values are sign-extended into u: -2 gives u = 0xFFFFFFFFFFFFFFFE and f = -2.0.
        v.u = quint64(qint64(i));
        v.f = double(i);
        break;
    }
    case WireType::I32: {
        const qint32 i = wire::readLE<qint32>(p, len, off);
        v.u = quint64(qint64(i));
        v.f = double(i);
        break;
    }
    case WireType::F32: {
        const float f = wire::readLE<float>(p, len, off);
        v.f = double(f);
        // For a float field, asInt therefore yields its bit pattern, not a rounded number.
        v.u = quint64(wire::readLE<quint32>(p, len, off)); // the raw bits
        break;
    }
    }
    return v;
}

// Integer device fields keep the wire's 32 bits; float ones its float.
qint32 asInt(const WireValue& v) { return qint32(quint32(v.u)); }
float asFloat(const WireValue& v, WireType t)
{
    // Signed and float types use the numeric value, so -2 stays -2.0f. Unsigned types use u.
    return t == WireType::F32 || t == WireType::I16 || t == WireType::I32 ? float(v.f)
                                                                          : float(v.u);
}

} // namespace

const std::span<const SpectrumCodeRow> kSpectrometerSpectrumCodes{kCodes};
const std::span<const SpectrumFieldRow> kSpectrometerSpectrumFields{kSpectrometerFields};

// The code is read from byte 0 and the count from byte 2, and u32 channels start at byte 126.
const SpectrumLayout kSpectrometerSpectrumLayout{
    /*codeOffset*/ 0,
    /*fixedType*/ 0,
    /*codes*/ kSpectrometerSpectrumCodes,
    /*countOffset*/ 2,
    /*channelsOffset*/ 126,
    /*channelType*/ WireType::U32,
    /*fwhmDivisor*/ 100.0f,
    /*fields*/ std::span<const SpectrumFieldRow>{kSpectrometerFields},
    /*zeroLastChannel*/ false,
    /*floatsSwapped*/ false,
    /*moreFields*/ {},
};

int spectrumTypeForCode(const SpectrumLayout& layout, quint16 code)
{
    for (const SpectrumCodeRow& row : layout.codes) {
        if (row.code == code)
            return row.type;
    }
    return 0;
}

DataType spectrumChannels(const SpectrumLayout& layout, const unsigned char* payload,
                          std::size_t length)
{
    // A null payload is treated as empty, so every read in this function gives zero and no channel
    // is taken from the payload.
    if (!payload)
        length = 0;

    const std::size_t width = layout.channelType == WireType::U16 ? 2 : 4;
    std::size_t n = layout.fixedCount;
    if (n == 0) {
        // As many as announced, but never more than the payload holds; a
        // negative count (a signed count field) is malformed and gives none.
        const WireValue announced = readValue(payload, length, layout.countOffset, layout.countType);
        // Example: a payload of 526 bytes with channels at 126 and width 4 holds 100 channels, so
        // an announced 1024 gives n = 100.
        const std::size_t held =
            length > layout.channelsOffset ? (length - layout.channelsOffset) / width : 0;
        n = announced.f < 0 ? 0 : qMin<std::size_t>(announced.u, held);
    }

    DataType data(qsizetype(n), 0u);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = layout.channelsOffset + width * i;
        data[qsizetype(i)] = width == 2 ? quint32(wire::readLE<quint16>(payload, length, at))
                                        : wire::readLE<quint32>(payload, length, at);
    }
    // zeroLastChannel clears only the final channel and has no effect when n is 0.
    if (layout.zeroLastChannel && n > 0)
        data[qsizetype(n - 1)] = 0;
    return data;
}

std::tr1::shared_ptr<Spectrum> buildSpectrum(const SpectrumLayout& layout,
                                             const unsigned char* payload, std::size_t length)
{
    if (!payload)
        length = 0;

    const DataType data = spectrumChannels(layout, payload, length);

    // The constructor takes times, totals and FWHM; the device fields follow.
    quint64 liveTime = 0, clockTime = 0, totalCount = 0, sequenceNum = 0;
    float fwhm = 0;
    // This first pass picks up only the values the constructor needs; device fields are set after
    // construction by the second pass below.
    for (const SpectrumFieldRow& row : layout.fields) {
        const WireValue v = readValue(payload, length, row.offset, row.type);
        switch (row.field) {
        case SpectrumField::LiveTime: liveTime = v.u; break;
        case SpectrumField::ClockTime: clockTime = v.u; break;
        case SpectrumField::TotalCount: totalCount = v.u; break;
        case SpectrumField::SequenceNum: sequenceNum = v.u; break;
        case SpectrumField::Fwhm:
            // A divisor of 0 is treated as 1, so the raw value is kept as it is.
            fwhm = asFloat(v, row.type) / (layout.fwhmDivisor != 0.0f ? layout.fwhmDivisor : 1.0f);
            break;
        default: break;
        }
    }

    std::tr1::shared_ptr<Spectrum> spectrum(new Spectrum(data, liveTime, clockTime,
                                                         uint(totalCount), uint(sequenceNum),
                                                         fwhm));
    // A negative codeOffset means the payload has no code, and every spectrum gets fixedType.
    if (layout.codeOffset >= 0) {
        const quint16 code = wire::readLE<quint16>(payload, length, std::size_t(layout.codeOffset));
        spectrum->setSpectrumType(spectrumTypeForCode(layout, code));
    } else {
        spectrum->setSpectrumType(layout.fixedType);
    }

    const auto deviceField = [&](const SpectrumFieldRow& row) {
        const WireValue v = readValue(payload, length, row.offset, row.type);
        SpectrumField field = row.field;
        // With floatsSwapped, a value read for DeviceFloat1 is stored through setDeviceFloat2, and
        // the reverse.
        if (layout.floatsSwapped && field == SpectrumField::DeviceFloat1)
            field = SpectrumField::DeviceFloat2;
        else if (layout.floatsSwapped && field == SpectrumField::DeviceFloat2)
            field = SpectrumField::DeviceFloat1;
        switch (field) {
        case SpectrumField::DeviceValue: spectrum->setDeviceValue(uint(v.u)); break;
        case SpectrumField::DeviceInt1: spectrum->setDeviceInt1(asInt(v)); break;
        case SpectrumField::DeviceInt2: spectrum->setDeviceInt2(asInt(v)); break;
        case SpectrumField::DeviceInt3: spectrum->setDeviceInt3(asInt(v)); break;
        case SpectrumField::DeviceInt4: spectrum->setDeviceInt4(asInt(v)); break;
        case SpectrumField::DeviceInt5: spectrum->setDeviceInt5(asInt(v)); break;
        case SpectrumField::DeviceInt6: spectrum->setDeviceInt6(asInt(v)); break;
        case SpectrumField::DeviceInt7: spectrum->setDeviceInt7(asInt(v)); break;
        case SpectrumField::DeviceFloat1: spectrum->setDeviceFloat1(asFloat(v, row.type)); break;
        case SpectrumField::DeviceFloat2: spectrum->setDeviceFloat2(asFloat(v, row.type)); break;
        case SpectrumField::DeviceFloats:
            // Three consecutive floats are read at offset, offset + 4 and offset + 8, whatever
            // row.type says.
            spectrum->setDeviceFloats(wire::readLE<float>(payload, length, row.offset),
                                      wire::readLE<float>(payload, length, row.offset + 4u),
                                      wire::readLE<float>(payload, length, row.offset + 8u));
            break;
        default: break;
        }
    };
    // fields is walked a second time here. Its constructor-only rows fall to the default case and
    // are ignored.
    for (const SpectrumFieldRow& row : layout.fields)
        deviceField(row);
    for (const SpectrumFieldRow& row : layout.moreFields)
        deviceField(row);
    return spectrum;
}

// ---------------------------------------------------------------------------
// Handlers and dispatch

void registerMessageHandlers(int handle, std::span<const MessageHandlerRow> rows)
{
    // A full registry or a connection that just ended is not the binder's
    // concern: the frames of that id then simply produce no event.
    for (const MessageHandlerRow& row : rows)
        (void)device_add_handler(handle, row.messageId, row.handler);
}

void bindWithHandlers(Protocol& protocol, int handle, std::span<const MessageHandlerRow> rows)
{
    // The qualified call skips virtual dispatch, so a class whose bind override calls
    // bindWithHandlers does not recurse. The base is bound first, then the handlers are
    // registered.
    protocol.Protocol::bind(handle, nullptr);
    registerMessageHandlers(handle, rows);
}

quint32 tagNumber(const QString& text)
{
    bool ok = false;
    // Only base-10 values up to 4294967295 are accepted. Non-numeric text and 4294967296 both give
    // 0, so a 0 result cannot tell "0" apart from a failure.
    const qulonglong v = text.toULongLong(&ok, 10);
    if (!ok || v > std::numeric_limits<quint32>::max())
        return 0;
    return quint32(v);
}

// ---------------------------------------------------------------------------
// Named spectrum

bool NamedSpectrum::fill(const void* callerRecord, const QString& name, int first, int second)
{
    // Zeroing comes first, so a refused record leaves no earlier contents in the block.
    std::memset(bytes, 0, sizeof bytes);
    if (!callerRecord)
        return false;
    const unsigned char* rec = static_cast<const unsigned char*>(callerRecord);
    // The caller's record carries its channel count at byte 0, its times at 106 and its channels
    // at 124.
    const quint32 count = wire::readLE<quint32>(rec);
    // This bound limits the copy below to 4096 bytes when maxChannels is 1024.
    if (count > maxChannels)
        return false;
    // Layout: u16 first at 0, the name in 16 bytes at 2, u32 second at 18, the count at 50, the
    // times at 156 and the channels from 174.
    set<quint16, 0>(quint16(first));
    putTextField(bytes + 2, 16, name);
    set<quint32, 18>(quint32(second));
    set<quint32, 50>(count);
    std::memcpy(bytes + 156, rec + 106, 16); // clock time, live time
    std::memcpy(bytes + 174, rec + 124, std::size_t(count) * 4);
    return true;
}

// ---------------------------------------------------------------------------
// Stored data objects

namespace {

// Null outputs are skipped, so callers may ask for any subset.
void setOuts(int* out1, int* out2, int* out3, quint32 v1, quint32 v2, quint32 v3)
{
    if (out1)
        *out1 = int(v1);
    if (out2)
        *out2 = int(v2);
    if (out3)
        *out3 = int(v3);
}

constexpr std::size_t kLengthField = 4; // every chunk reply starts with its u32 length
constexpr std::size_t kOpenedSize = 8;  // the open's reply: the transfer id at byte 4

// A zeroed area for a row's request or reply: as large as the row says, and at
// least the record the read fills or reads there, so neither a row nor a
// short record can make a copy run past it.
std::vector<unsigned char> rowArea(int rowSize, std::size_t record)
{
    // A negative row size counts as 0. Example: rowSize 4 with a record of 8 gives 8 zeroed bytes.
    return std::vector<unsigned char>(qMax(std::size_t(qMax(rowSize, 0)), record), 0);
}

} // namespace

bool readStoredObject(int handle, const StoredDataCommands& commands, int kind, int a1, int a2,
                      int a3, int a4, int a5, int* out1, int* out2, int* out3, void* buffer,
                      int capacity, int* bytesRead)
{
    // Without resetBytesReadFirst, a failure before the selection step leaves *bytesRead as the
    // caller set it.
    if (bytesRead && commands.resetBytesReadFirst)
        *bytesRead = 0;
    const DeviceStoredDataRows* rows = commands.rows ? commands.rows() : nullptr;
    const std::size_t header = commands.chunkHeader;
    // The reply capacity must hold at least the chunk header; otherwise maxChunk below would wrap
    // around.
    if (!buffer || capacity < 0 || !rows || !rows->open || !rows->request || !rows->chunk
        || header < kLengthField || rows->chunk->reply_capacity < 0
        || std::size_t(rows->chunk->reply_capacity) < header) {
        setOuts(out1, out2, out3, 0, 0, 0);
        return false;
    }

    // The open's request is the value 0, as many zero bytes as the row sends.
    const std::vector<unsigned char> openRequest = rowArea(rows->open->request_size, 0);
    std::vector<unsigned char> opened = rowArea(rows->open->reply_capacity, kOpenedSize);
    // Any failure before the selection step reports 0 in all three outputs.
    if (device_cmd_exec(handle, rows->open, openRequest.data(), rows->open->request_size,
                        opened.data(), nullptr, nullptr, nullptr, 1)
        != 0) {
        setOuts(out1, out2, out3, 0, 0, 0);
        return false;
    }
    // opened holds at least kOpenedSize bytes, so this read stays inside it even for a smaller row
    // capacity.
    const quint32 transferId = wire::readLE<quint32>(opened.data() + 4);

    const DataObjectRequest request(kind, a1, a2, a3, a4, a5);
    std::vector<unsigned char> selected =
        rowArea(rows->request->reply_capacity, DataObjectRequest::wireSize);
    int parameter = 0; // written only when a reply came
    if (device_cmd_exec(handle, rows->request, request.bytes, int(sizeof request.bytes),
                        selected.data(), nullptr, &parameter, nullptr, 1)
            != 0
        || (commands.selectParameterMustBeZero && parameter != 0)) {
        setOuts(out1, out2, out3, 0, 0, 0);
        return false;
    }
    DataObjectRequest answer;
    // The object's three returned values reach the caller here, before any chunk is read.
    answer.assign(selected.data(), selected.size());
    setOuts(out1, out2, out3, answer.returned(0), answer.returned(1), answer.returned(2));
    if (bytesRead)
        *bytesRead = 0;

    unsigned char* target = static_cast<unsigned char*>(buffer);
    const std::size_t room = std::size_t(capacity);
    const std::size_t replyCapacity = std::size_t(rows->chunk->reply_capacity);
    // maxChunk is the payload room in one reply after its header.
    const std::size_t maxChunk = replyCapacity - header;
    std::vector<unsigned char> reply(replyCapacity);
    unsigned char* r = reply.data();
    std::size_t offset = 0;

    for (;;) {
        unsigned char chunkRequest[12];
        // Each chunk request holds the byte offset reached so far, the transfer id and a1, each as
        // a 4-byte little-endian value.
        wire::writeLE<quint32>(chunkRequest, quint32(offset));
        wire::writeLE<quint32>(chunkRequest + 4, transferId);
        wire::writeLE<quint32>(chunkRequest + 8, quint32(a1));
        // The reply is cleared every round so that bytes from the previous chunk cannot pass as
        // this one's.
        std::memset(r, 0, replyCapacity);
        int received = 0;
        int status = 0;
        // On a failed chunk, out1 to out3 keep the answer's values and *bytesRead stays 0, though
        // the buffer may already hold earlier chunks.
        if (device_cmd_exec(handle, rows->chunk, chunkRequest, int(sizeof chunkRequest), r,
                            &received, nullptr, &status, 1)
                != 0
            || (commands.chunkStatusChecked && status != 0))
            return false;
        // A reply that carried no payload (empty, or none copied) or not even
        // its length field is no chunk at all, never the end of the object.
        if (received < int(kLengthField))
            return false;
        // A length of zero ends the object. Example: chunk lengths 512, 512 and 0 give *bytesRead
        // = 1024.
        const quint32 length = wire::readLE<quint32>(r);
        if (length == 0) {
            if (bytesRead)
                *bytesRead = int(offset);
            return true;
        }
        if (std::size_t(received) < header || length > maxChunk
            || length > std::size_t(received) - header)
            return false;
        // offset never exceeds room, so this subtraction cannot wrap. With capacity 1000, offset
        // 900 and a chunk length of 200, the read is refused.
        if (length > room - offset)
            return false; // the object would run past the caller's buffer
        std::memcpy(target + offset, r + header, length);
        // The next request asks for the new offset, so chunks are requested and stored back to
        // back.
        offset += length;
    }
}
