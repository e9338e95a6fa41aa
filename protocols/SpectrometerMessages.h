// The shared core of the protocol classes, first of the spectrometer families
// (M28, M30, M34, M36, M52, M56), whose records, spectra and handler tables
// the other families use as well: fixed-size device records with
// little-endian accessors, the spectrum builder driven by a layout
// description, the per-family tables of message handlers and of the dispatch
// in receiveData, the request text fields, and the chunked read of stored
// data objects.
//
// A family file holds only its tables and what is truly its own; the
// behaviour lives here once.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <tr1/memory>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "devlink/command.h"
#include "devlink/frame.h"
#include "device/MessageCallbacks.h"
#include "device/Spectrum.h"

// ---------------------------------------------------------------------------
// Little-endian wire values

namespace wire {

template <class T>
concept WireValue = std::is_arithmetic_v<T> && (sizeof(T) <= 8);

// Reads a T stored little-endian at p (no alignment needed).
template <WireValue T>
inline T readLE(const unsigned char* p)
{
    using U = std::conditional_t<sizeof(T) == 1, quint8,
              std::conditional_t<sizeof(T) == 2, quint16,
              std::conditional_t<sizeof(T) == 4, quint32, quint64>>>;
    U u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        u |= U(U(p[i]) << (8 * i));
    T v;
    std::memcpy(&v, &u, sizeof(T));
    return v;
}

template <WireValue T>
inline void writeLE(unsigned char* p, T v)
{
    using U = std::conditional_t<sizeof(T) == 1, quint8,
              std::conditional_t<sizeof(T) == 2, quint16,
              std::conditional_t<sizeof(T) == 4, quint32, quint64>>>;
    U u;
    std::memcpy(&u, &v, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<unsigned char>(u >> (8 * i));
}

// Reads a T at offset of a block of length bytes; bytes past the block read
// as zero, so a short payload never yields stale or foreign bytes.
template <WireValue T>
inline T readLE(const unsigned char* block, std::size_t length, std::size_t offset)
{
    unsigned char tmp[sizeof(T)] = {};
    if (offset < length)
        std::memcpy(tmp, block + offset, qMin(sizeof(T), length - offset));
    return readLE<T>(tmp);
}

} // namespace wire

// ---------------------------------------------------------------------------
// Device records

// A device record: exactly N bytes as they travel on the wire, zero when
// created. Accessors read fields at fixed offsets; the offsets of the
// compile-time accessors are checked against N when they are instantiated.
template <std::size_t N>
struct RecordBlock {
    static constexpr std::size_t wireSize = N;
    unsigned char bytes[N] = {};

    // Copies the first N bytes of a payload; bytes past the payload are zero.
    void assign(const unsigned char* payload, std::size_t length)
    {
        const std::size_t n = payload ? qMin(length, N) : 0;
        if (n)
            std::memcpy(bytes, payload, n);
        if (n < N)
            std::memset(bytes + n, 0, N - n);
    }

protected:
    template <wire::WireValue T, std::size_t Off>
    T get() const
    {
        static_assert(Off + sizeof(T) <= N, "field lies outside the record");
        return wire::readLE<T>(bytes + Off);
    }
    template <wire::WireValue T, std::size_t Off>
    void set(T v)
    {
        static_assert(Off + sizeof(T) <= N, "field lies outside the record");
        wire::writeLE<T>(bytes + Off, v);
    }
    // For indexed fields: 0 when the index was refused or the field would
    // leave the record.
    template <wire::WireValue T>
    T getAt(std::size_t off, bool indexOk) const
    {
        if (!indexOk || off > N || N - off < sizeof(T))
            return T(0);
        return wire::readLE<T>(bytes + off);
    }
    static int truncateUnit(float v)
    {
        // Units are small selectors; anything a float cannot turn into one
        // (NaN, huge values) reads as an unknown unit rather than UB.
        return (v > -1.0f && v < 1000.0f) ? int(v) : -1;
    }
};

// Declares a record's size check in one line beside the record.
#define SONDREX_RECORD_SIZE(Record, Size) \
    static_assert(sizeof(Record) == (Size) && Record::wireSize == (Size), #Record " has the wrong size"); \
    static_assert(std::is_standard_layout_v<Record>, #Record " must stay a plain byte block")

// Assay results (the record of two messages): only the u16 assay code at byte 0 is read.
template <std::size_t N>
struct AssayResultsBlock : RecordBlock<N> {
    quint16 assay_code() const { return this->template get<quint16, 0>(); }
    void set_assay_code(quint16 v) { this->template set<quint16, 0>(v); }
};

// A family whose records are plain byte blocks lists them once as X-macro rows
// `X(Record, Block, Size)` (Block: RecordBlock or AssayResultsBlock) and expands the list
// three times:
//   M30_RECORDS(SONDREX_DEFINE_RECORD)            the record types, their sizes checked
//   M30_RECORDS(SONDREX_DECLARE_RECORD_PAYLOAD)   std::tr1::shared_ptr<Record> as a metatype
//   M30_RECORDS(SONDREX_REGISTER_RECORD_PAYLOAD)  (in the protocol's constructor) its name
#define SONDREX_DEFINE_RECORD(Record, Block, Size) \
    struct Record : Block<Size> {};                \
    SONDREX_RECORD_SIZE(Record, Size);
#define SONDREX_DECLARE_RECORD_PAYLOAD(Record, Block, Size) \
    Q_DECLARE_METATYPE(std::tr1::shared_ptr<Record>)
#define SONDREX_REGISTER_RECORD_PAYLOAD(Record, Block, Size) \
    detail::registerPayloadType<std::tr1::shared_ptr<Record>>("std::tr1::shared_ptr<" #Record ">");

// ---------------------------------------------------------------------------
// Request text fields

// Writes text into a fixed field of size bytes: its UTF-8 bytes, cut to the
// field (a multi-byte character may be cut), the rest zero; no terminating
// zero when the text fills the field.
void putTextField(unsigned char* field, std::size_t size, const QString& text);
// The same for a plain character string: its bytes up to the terminating zero.
void putTextField(unsigned char* field, std::size_t size, const char* text);

// ---------------------------------------------------------------------------
// Spectrum builder

// Signed types are sign-extended (a time of -1 stays -1 in 64 bits).
enum class WireType : quint8 { U16, U32, U64, I32, F32, I16 };

// The Spectrum value a header field of a spectrum message goes to.
enum class SpectrumField : quint8 {
    LiveTime, ClockTime, TotalCount, SequenceNum, Fwhm, DeviceValue,
    DeviceInt1, DeviceInt2, DeviceInt3, DeviceInt4, DeviceInt5, DeviceInt6, DeviceInt7,
    DeviceFloat1, DeviceFloat2,
    DeviceFloats, // three consecutive f32
};

struct SpectrumFieldRow {
    SpectrumField field;
    quint16 offset;
    WireType type;
};

// Device spectrum code -> Spectrum type, tested in table order.
struct SpectrumCodeRow {
    quint16 code;
    int type;
};

// Where a family's spectrum message keeps what the Spectrum needs.
struct SpectrumLayout {
    int codeOffset = -1;        // u16 spectrum code, or -1: the message fixes the type
    int fixedType = 0;          // the type when there is no code
    std::span<const SpectrumCodeRow> codes{};
    std::size_t countOffset = 0;    // u32 channel count
    std::size_t channelsOffset = 0; // first channel value
    WireType channelType = WireType::U32; // U16 or U32 per channel
    float fwhmDivisor = 100.0f;     // the FWHM field is divided by this
    std::span<const SpectrumFieldRow> fields{};
    bool zeroLastChannel = false;   // the family's device reports garbage there
    // The family's device keeps the two header floats the other way round:
    // a DeviceFloat1 row fills deviceFloat2 and a DeviceFloat2 row
    // deviceFloat1, so such a family reuses the common rows.
    bool floatsSwapped = false;
    // Further device fields of the family (device values only), read after
    // fields.
    std::span<const SpectrumFieldRow> moreFields{};
    // A message whose channel count is fixed names it here; 0: the count is
    // read at countOffset. A fixed count is kept whatever the payload
    // length: channels past a short payload read as zero, as the bytes of a
    // short record do.
    std::size_t fixedCount = 0;
    WireType countType = WireType::U32; // U32 or I16; a negative count gives no channels
};

// The Spectrum type that a device spectrum code stands for (0 when the
// table does not list the code).
int spectrumTypeForCode(const SpectrumLayout& layout, quint16 code);

// The channel values of a spectrum message: the fixed count, or the count
// the message announces cut to the values the payload holds.
DataType spectrumChannels(const SpectrumLayout& layout, const unsigned char* payload,
                          std::size_t length);

// Builds a Spectrum from a spectrum message payload. Every read is checked
// against length: header fields past the payload read as zero and the
// channel count is cut to the values the payload holds.
std::tr1::shared_ptr<Spectrum> buildSpectrum(const SpectrumLayout& layout,
                                             const unsigned char* payload, std::size_t length);

// The spectrum code table of the coded spectrometer families (1 live, 2 Cs
// stabilisation, 3 assay, 4 accumulated, 5 background calibration,
// 6 identification), in the order the device codes are tested.
extern const std::span<const SpectrumCodeRow> kSpectrometerSpectrumCodes;
// The spectrum message of M52 and M30: code at 0, count at 2, u32 channels
// from 126, times and device values in the header between. M34, M36 and M56
// use the same places but swap the two floats (floatsSwapped).
extern const SpectrumLayout kSpectrometerSpectrumLayout;
// Its header rows, for a family layout that differs only in its settings:
//   const SpectrumLayout kLayout{.codeOffset = 0, .codes = kSpectrometerSpectrumCodes,
//       .countOffset = 2, .channelsOffset = 126, .fields = kSpectrometerSpectrumFields,
//       .floatsSwapped = true};
extern const std::span<const SpectrumFieldRow> kSpectrometerSpectrumFields;

// A spectrum builder for spectrumCallback (device/MessageCallbacks.h) made
// from a layout:
//   spectrumCallback<DeviceType::M52, &spectrumFromLayout<kSpectrometerSpectrumLayout>>
template <const SpectrumLayout& Layout>
std::tr1::shared_ptr<Spectrum> spectrumFromLayout(const unsigned char* payload, int length)
{
    return buildSpectrum(Layout, payload, length > 0 ? std::size_t(length) : 0);
}

// ---------------------------------------------------------------------------
// Message handlers registered by bind

// One row of a family's handler table: the message id and the handler that
// turns its frames into a posted payload.
struct MessageHandlerRow {
    int messageId;
    FrameHandler handler;
};

// Registers every row on the connection, in table order. The registry keeps
// one copy of an identical (id, handler) pair, so binding again adds nothing.
void registerMessageHandlers(int handle, std::span<const MessageHandlerRow> rows);

// The whole bind of a family whose messages are all table rows: the base
// bind (no family of this kind uses the worker thread), then the rows.
void bindWithHandlers(Protocol& protocol, int handle, std::span<const MessageHandlerRow> rows);

// ---------------------------------------------------------------------------
// Dispatch in receiveData

template <auto Signal>
struct SignalTraits;
template <class P, class A, void (P::*S)(A)>
struct SignalTraits<S> {
    using Protocol = P;
    using Arg = A;
};

// The record type a record signal carries (std::tr1::shared_ptr<Record>).
template <auto Signal>
using SignalRecord = typename SignalTraits<Signal>::Arg::element_type;

// The tags of the spectrometer families' tag-list messages.
namespace spectrometer_tags {

inline constexpr char kGamma20Hz[] = "gamma_20hz";
inline constexpr char kLightSensor[] = "light_sensor";
inline constexpr char kAlarms[] = "alarms";
inline constexpr char kConnman[] = "connman";
inline constexpr char kCsStabResults[] = "cs_stab_results";
inline constexpr char kBtManager[] = "bt_manager";

} // namespace spectrometer_tags

// A family's receiveData as tables: tag lists by tag, payloads by their
// exact metatype (no conversions: a QString never passes for a tag list,
// another family's record never passes for this one's), spectra by type.
template <class P>
struct MessageDispatch {
    using IntSignal = void (P::*)(int);
    using SpectrumSignal = void (P::*)(std::tr1::shared_ptr<Spectrum>);

    struct TagRow {
        const char* tag;
        IntSignal signal;
    };
    struct SpectrumRow {
        int type;
        SpectrumSignal signal;
    };
    struct PayloadRow {
        QMetaType type;
        void (*deliver)(P& protocol, QVariant& data, const MessageDispatch& set);
    };

    std::span<const TagRow> tags;         // tested in order, every one of them
    std::span<const SpectrumRow> spectra; // tested in order, first match emits
    std::span<const PayloadRow> payloads; // tested in order, first match handles
};

// The spectrum rows of the families with the six spectrum signals (spectrumData,
// assaySpectrumData, identSpectrumData, csStabSpectrumData, accumulatedSpectrumData,
// bgCalibSpectrumData), by the spectrum's type in the order the device codes are tested.
template <class P>
inline constexpr typename MessageDispatch<P>::SpectrumRow kSpectrometerSpectra[] = {
    {1, &P::spectrumData},
    {3, &P::assaySpectrumData},
    {6, &P::identSpectrumData},
    {4, &P::csStabSpectrumData},
    {2, &P::accumulatedSpectrumData},
    {5, &P::bgCalibSpectrumData},
};

// A payload row that emits Signal with the record's shared pointer, or with
// the record itself for a signal that takes a record passed by value (its
// parameter may be a const reference).
template <auto Signal>
auto recordRow()
{
    using P = typename SignalTraits<Signal>::Protocol;
    using Arg = std::remove_cvref_t<typename SignalTraits<Signal>::Arg>;
    return typename MessageDispatch<P>::PayloadRow{
        QMetaType::fromType<Arg>(),
        [](P& p, QVariant& v, const MessageDispatch<P>&) { (p.*Signal)(v.value<Arg>()); }};
}

// The payload row of std::tr1::shared_ptr<Spectrum>: the spectrum's type
// picks the signal from the family's spectrum table; an unknown type emits
// nothing.
template <class P>
auto spectrumRow()
{
    using Ptr = std::tr1::shared_ptr<Spectrum>;
    return typename MessageDispatch<P>::PayloadRow{
        QMetaType::fromType<Ptr>(),
        [](P& p, QVariant& v, const MessageDispatch<P>& set) {
            const Ptr spectrum = v.value<Ptr>();
            if (!spectrum)
                return;
            for (const auto& row : set.spectra) {
                if (spectrum->spectrumType() == row.type) {
                    (p.*row.signal)(spectrum);
                    return;
                }
            }
        }};
}

// Assay results arrive under two messages with one record type: the
// on-the-fly handler raises the u16 assay code by kOnflyAssayCodeRaise (its
// recordCallback adjuster; give that function internal linkage, `static`, or
// the sanitizer build cannot fold the template's null test of a weak symbol)
// and this row lowers it again in the shared record before emitting, so
// receivers see the code the device sent.
constexpr quint16 kOnflyAssayCodeRaise = 1000;

template <auto AssaySignal, auto OnflySignal>
auto assayRow()
{
    using P = typename SignalTraits<AssaySignal>::Protocol;
    using Arg = typename SignalTraits<AssaySignal>::Arg;
    static_assert(std::is_same_v<Arg, typename SignalTraits<OnflySignal>::Arg>);
    return typename MessageDispatch<P>::PayloadRow{
        QMetaType::fromType<Arg>(),
        [](P& p, QVariant& v, const MessageDispatch<P>&) {
            const Arg record = v.value<Arg>();
            if (record && record->assay_code() >= kOnflyAssayCodeRaise) {
                record->set_assay_code(quint16(record->assay_code() - kOnflyAssayCodeRaise));
                (p.*OnflySignal)(record);
            } else {
                (p.*AssaySignal)(record);
            }
        }};
}

// The decimal number of a tag list: not a decimal number or above
// 4294967295 gives 0.
quint32 tagNumber(const QString& text);

// receiveData by the tables: true when the payload was a tag list or one of
// the table's payload types, false for anything else.
template <class P>
bool dispatchMessage(P& protocol, QVariant& data, const MessageDispatch<P>& set)
{
    if (data.metaType() == QMetaType::fromType<QStringList>()) {
        const QStringList list = data.value<QStringList>();
        // Every tag handler posts a tag and a number; a shorter list carries
        // nothing to emit.
        if (list.size() >= 2) {
            const int value = int(tagNumber(list.at(1)));
            for (const auto& row : set.tags) {
                if (list.at(0).compare(QLatin1String(row.tag), Qt::CaseInsensitive) == 0)
                    (protocol.*row.signal)(value);
            }
        }
        return true;
    }
    for (const auto& row : set.payloads) {
        if (data.metaType() == row.type) {
            row.deliver(protocol, data, set);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Requests shared by the spectrometer command sets

// The request that selects a stored data object (and the size of the
// device's answer, whose u32 values at bytes 4, 8 and 12 go back to the
// caller).
struct DataObjectRequest : RecordBlock<68> {
    DataObjectRequest() = default;
    DataObjectRequest(qint32 kind, qint32 a1, qint32 a2, qint32 a3, qint32 a4, qint32 a5)
    {
        set<qint32, 0>(kind);
        set<qint32, 4>(a1);
        set<qint32, 8>(a2);
        set<qint32, 12>(a3);
        set<qint32, 16>(a4);
        set<qint32, 20>(a5);
    }
    qint32 kind() const { return get<qint32, 0>(); }
    // The kind's five arguments (0 to 4).
    qint32 argument(int i) const { return getAt<qint32>(4 + 4 * std::size_t(i), i >= 0 && i < 5); }
    // The three values the device's answer hands back (0 to 2).
    quint32 returned(int i) const { return getAt<quint32>(4 + 4 * std::size_t(i), i >= 0 && i < 3); }
};
SONDREX_RECORD_SIZE(DataObjectRequest, 68);

// The key of a named spectrum (request of 8350 and 8353).
struct SpectrumNameKey : RecordBlock<22> {
    SpectrumNameKey() = default;
    SpectrumNameKey(quint16 first, const QString& name, quint16 second, quint16 third)
    {
        set<quint16, 0>(first);
        putTextField(bytes + 2, 16, name);
        set<quint16, 18>(second);
        set<quint16, 20>(third);
    }
};
SONDREX_RECORD_SIZE(SpectrumNameKey, 22);

// A named spectrum (request of 8352, answer of 8353): a header, then from
// byte 48 on the layout of the spectrum message with room for 1024 channels.
struct NamedSpectrum : RecordBlock<4270> {
    static constexpr quint32 maxChannels = 1024;
    quint32 channel_count() const { return get<quint32, 50>(); }
    quint32 channel(int i) const
    {
        return getAt<quint32>(174 + 4 * std::size_t(i), i >= 0 && quint32(i) < maxChannels);
    }
    // Fills the request from a caller's spectrum record (the spectrum
    // message payload without its 2-byte code: u32 count at 0, the two u64
    // times at 106, u32 channels from 124). A record asking for more than
    // 1024 channels is refused (false) rather than cut, so no truncated
    // spectrum is ever stored under the name.
    bool fill(const void* callerRecord, const QString& name, int first, int second);
};
SONDREX_RECORD_SIZE(NamedSpectrum, 4270);

// ---------------------------------------------------------------------------
// Stored data objects

// How a family's stored-data read differs from the others: its three command
// rows (sizes and time-outs) and a few small rules.
struct StoredDataCommands {
    // The family's rows of 8410, 8411 and 8412 (devlink/command.h).
    const DeviceStoredDataRows* (*rows)();
    // bytesRead goes to 0 before anything is sent (true), or only once the
    // object was selected, so a failed open or selection leaves it as it was.
    bool resetBytesReadFirst = true;
    // The chunk reply's status byte must be 0 as well as the result.
    bool chunkStatusChecked = true;
    // The selection counts only when its reply's parameter field is 0.
    bool selectParameterMustBeZero = false;
    // Where a chunk's data start in its reply: after the u32 length and four
    // bytes the device fills (8), or right after the length (4, M58). The
    // largest chunk is what the chunk row's reply holds past this header.
    std::size_t chunkHeader = 8;
};

// Reads one stored object into buffer (capacity bytes): opens a read, selects
// the object with a DataObjectRequest(kind, a1..a5) and reads its chunks
// (selector a1) until one of length 0; a reply holding its length field is
// enough for that end. bytesRead (may be null) is 0 until the object is
// complete, then its size. out1..out3 (may be null) get the selection's three
// answer values, 0 when opening or selecting fails. False on any failed
// command, on a chunk whose length exceeds what its reply carried or the
// largest chunk, on an object that would overflow the buffer, and on a chunk
// reply too short for its length field or not copied at all; what was copied
// before stays in the buffer. Rows larger than the open and selection records
// are read into areas of the rows' sizes.
bool readStoredObject(int handle, const StoredDataCommands& commands, int kind, int a1, int a2,
                      int a3, int a4, int a5, int* out1, int* out2, int* out3, void* buffer,
                      int capacity, int* bytesRead);
