// What the spectrometer protocol classes' command methods share: the send
// helpers (every method waits for the reply and is true exactly on result 0)
// and the request layouts that several families use under the same command
// number. A family's class keeps only its tables of methods and the layouts
// that are its own.
#pragma once

#include <QString>

#include <cstddef>

#include "protocols/SpectrometerMessages.h"

namespace spectrometer {

// The shapes of the link library's command functions.
using ExecCommand = int (*)(int id, int wait);
using ReadCommand = int (*)(int id, void* reply, int wait);
using WriteCommand = int (*)(int id, const void* request, int wait);
using QueryCommand = int (*)(int id, const void* request, void* reply, int wait);
using WriteStatusCommand = int (*)(int id, const void* request, uint32_t* status, int wait);

// Every command method waits for the reply.
constexpr int kWait = 1;

// The device accepted the command; refusal, silence and a failed send are not.
inline bool accepted(int result)
{
    return result == 0;
}

inline bool exec(int handle, ExecCommand command)
{
    return accepted(command(handle, kWait));
}
inline bool read(int handle, ReadCommand command, void* reply)
{
    return accepted(command(handle, reply, kWait));
}
inline bool write(int handle, WriteCommand command, const void* request)
{
    return accepted(command(handle, request, kWait));
}
template <std::size_t N>
bool write(int handle, WriteCommand command, const RecordBlock<N>& request)
{
    return accepted(command(handle, request.bytes, kWait));
}

// An int sent as a 4-byte u32 request.
bool writeU32(int handle, WriteCommand command, int value);
// An int sent as a 4-byte u32 request, the reply into the caller's buffer.
bool queryU32(int handle, QueryCommand command, int value, void* reply);

// A request that is one text field of Size bytes.
template <std::size_t Size>
RecordBlock<Size> textRequest(const QString& text)
{
    RecordBlock<Size> r;
    putTextField(r.bytes, Size, text);
    return r;
}
template <std::size_t Size>
bool writeText(int handle, WriteCommand command, const QString& text)
{
    return write(handle, command, textRequest<Size>(text));
}
template <std::size_t Size>
bool queryText(int handle, QueryCommand command, const QString& text, void* reply)
{
    return accepted(command(handle, textRequest<Size>(text).bytes, reply, kWait));
}

// Sends the named spectrum (8352) built from a caller's spectrum record;
// a record of more than 1024 channels, or none, is refused without sending.
bool writeNamedSpectrum(int handle, WriteStatusCommand command, const void* spectrumRecord,
                        const QString& name, int first, int second, quint32* status);

// --- Request layouts shared under one command number ---

// u32 a, u32 b (8315, 8420; with b = 0 the 8-byte value requests).
RecordBlock<8> twoU32(int a, int b);
// u16 first, u16 second, each cut to 16 bits (8018).
RecordBlock<4> twoU16(int first, int second);
// u32 a, u32 b, u16 c, u16 d (8312).
RecordBlock<12> request8312(int a, int b, int c, int d);
// The flag word of 8301: 1, plus 0x200 for bit 0 and 0x40 for bit 1 of
// flags; other bits are ignored.
quint32 flagWord8301(int flags);
// u16 value, then a text field of 255 (8427).
RecordBlock<257> request8427(const QString& text, int value);
// Text field of 64, then u16 value (8438).
RecordBlock<66> request8438(const QString& text, int value);
// The second text in a field of 20, then the first in a field of 32 (8437).
RecordBlock<52> request8437(const QString& first, const QString& second);
// Text fields of 64, 16, 20, 20 and 20 bytes (8435).
RecordBlock<140> request8435(const QString& t1, const QString& t2, const QString& t3,
                             const QString& t4, const QString& t5);
// Text fields of 64, 16, 64, 8 and 64 bytes, then 16 zero bytes (8436).
RecordBlock<232> request8436(const QString& t1, const QString& t2, const QString& t3,
                             const QString& t4, const QString& t5);
// u32 0, i32 -1, u32 value, 12 zero bytes, text field of 256 (8320, 280 bytes).
RecordBlock<280> request8320(int value, const QString& text);
// f32 value, then 64 zero bytes (8551).
RecordBlock<68> request8551(float value);
// u32 value, then the name in a text field of 32 (8573).
RecordBlock<36> request8573(int value, const char* name);
// u32 a, u32 c, u32 b (in that order), then 252 zero bytes (8565).
RecordBlock<264> request8565(int a, int b, int c);

// Reads a reply whose first u32 the caller wants (8015) into a zeroed buffer large enough
// for any family's capacity; the value is always written, 0 when nothing was copied.
bool readU32Out(int handle, ReadCommand command, int* value);
// Reads a reply of two u16 (8017) the same way into the caller's ints (either may be
// null), zero-extended, 0 when nothing was copied.
bool readTwoU16Out(int handle, ReadCommand command, int* first, int* second);

} // namespace spectrometer

// ---------------------------------------------------------------------------
// Command methods by shape
//
// A protocol class may list its methods as X-macro rows `X(shape, method, function)` in its
// header, declare them with SPECTROMETER_DECLARE and define them in its .cpp with
//   #define M30_DEFINE(shape, method, function) SPECTROMETER_DEFINE(M30Protocol, shape, method, function)
//   M30_METHODS(M30_DEFINE)
// so a family's file holds the list of its commands and nothing of their bodies. Shapes
// (the method's arguments; what the request holds):
//   EXEC            ()                              none
//   EXEC_S          (quint32* status)               none; the reply's status byte
//   U32             (int value)                     u32 value
//   U32_PAD8        (int value)                     u32 value, 4 zero bytes
//   READ            (void* buffer)                  none; the reply into buffer
//   READ_S          (void* buffer, quint32* status)
//   RECORD          (const void* record)            the caller's record
//   RECORD_S        (const void* record, quint32* status)
//   QUERY_U32       (int value, void* buffer)       u32 value; the reply into buffer
//   QUERY_INDEX     (void* buffer, int index)       u32 index; the reply into buffer
//   TEXT_8, TEXT_255                (const QString& text)   one text field of 8 / 255 bytes
//   QUERY_TEXT_64, QUERY_TEXT_255   (const QString& text, void* buffer)
//   QUERY_TEXT_16_S (const QString& text, void* buffer, quint32* status)
//   TWO_U32         (int a, int b)                  u32 a, u32 b
//   TWO_U16         (int first, int second)         u16 first, u16 second
//   U32_U32_U16_U16 (int a, int b, int c, int d)    (8312)
//   READ_U32        (int* value)                    none; the reply's first u32 (0 when none)
//   READ_TWO_U16    (int* first, int* second)       none; the reply's two u16 (0 when none)
//   FLAGS_8301      (int flags)                     flagWord8301
//   U16_TEXT255, TEXT64_U16     (const QString& text, int value)   8427, 8438
//   TEXT20_TEXT32   (const QString& first, const QString& second)   8437
//   TEXTS_140, TEXTS_232        (five texts)        8435, 8436
//   F32_PAD68       (float value)                   8551
//   U32_NAME32      (int value, const char* name)   8573
//   VALUE_TEXT_280  (int value, const QString& text)   8320
//   ACB_264_S       (int a, int b, int c, quint32* status)   8565
//   NAME_KEY_S      (const QString& name, int a, int b, quint32* status)   key a, name, b, 0
//   NAME_KEY_QUERY_S (int a, int b, int c, void* out, quint32* status)   key b, no name, a, c
//   NAMED_SPECTRUM_S (const void* spectrumRecord, const QString& name, int a, int b,
//                     quint32* status)   the named spectrum (writeNamedSpectrum)

#define SPECTROMETER_DECLARE(shape, method, function) SPECTROMETER_DECL_##shape(method)
#define SPECTROMETER_DECL_EXEC(m) bool m();
#define SPECTROMETER_DECL_EXEC_S(m) bool m(quint32* status);
#define SPECTROMETER_DECL_U32(m) bool m(int value);
#define SPECTROMETER_DECL_U32_PAD8(m) bool m(int value);
#define SPECTROMETER_DECL_READ(m) bool m(void* buffer);
#define SPECTROMETER_DECL_READ_S(m) bool m(void* buffer, quint32* status);
#define SPECTROMETER_DECL_RECORD(m) bool m(const void* record);
#define SPECTROMETER_DECL_RECORD_S(m) bool m(const void* record, quint32* status);
#define SPECTROMETER_DECL_QUERY_U32(m) bool m(int value, void* buffer);
#define SPECTROMETER_DECL_QUERY_INDEX(m) bool m(void* buffer, int index);
#define SPECTROMETER_DECL_TEXT_8(m) bool m(const QString& text);
#define SPECTROMETER_DECL_TEXT_255(m) bool m(const QString& text);
#define SPECTROMETER_DECL_QUERY_TEXT_64(m) bool m(const QString& text, void* buffer);
#define SPECTROMETER_DECL_QUERY_TEXT_255(m) bool m(const QString& text, void* buffer);
#define SPECTROMETER_DECL_QUERY_TEXT_16_S(m) bool m(const QString& text, void* buffer, quint32* status);
#define SPECTROMETER_DECL_TWO_U32(m) bool m(int a, int b);
#define SPECTROMETER_DECL_TWO_U16(m) bool m(int first, int second);
#define SPECTROMETER_DECL_U32_U32_U16_U16(m) bool m(int a, int b, int c, int d);
#define SPECTROMETER_DECL_READ_U32(m) bool m(int* value);
#define SPECTROMETER_DECL_READ_TWO_U16(m) bool m(int* first, int* second);
#define SPECTROMETER_DECL_FLAGS_8301(m) bool m(int flags);
#define SPECTROMETER_DECL_U16_TEXT255(m) bool m(const QString& text, int value);
#define SPECTROMETER_DECL_TEXT64_U16(m) bool m(const QString& text, int value);
#define SPECTROMETER_DECL_TEXT20_TEXT32(m) bool m(const QString& first, const QString& second);
#define SPECTROMETER_DECL_TEXTS_140(m) \
    bool m(const QString& t1, const QString& t2, const QString& t3, const QString& t4, const QString& t5);
#define SPECTROMETER_DECL_TEXTS_232(m) SPECTROMETER_DECL_TEXTS_140(m)
#define SPECTROMETER_DECL_F32_PAD68(m) bool m(float value);
#define SPECTROMETER_DECL_U32_NAME32(m) bool m(int value, const char* name);
#define SPECTROMETER_DECL_VALUE_TEXT_280(m) bool m(int value, const QString& text);
#define SPECTROMETER_DECL_ACB_264_S(m) bool m(int a, int b, int c, quint32* status);
#define SPECTROMETER_DECL_NAME_KEY_S(m) bool m(const QString& name, int a, int b, quint32* status);
#define SPECTROMETER_DECL_NAME_KEY_QUERY_S(m) bool m(int a, int b, int c, void* out, quint32* status);
#define SPECTROMETER_DECL_NAMED_SPECTRUM_S(m) \
    bool m(const void* spectrumRecord, const QString& name, int a, int b, quint32* status);

// Each body is one expression over the shared helpers above (namespace spectrometer).
#define SPECTROMETER_DEFINE(C, shape, method, function) SPECTROMETER_DEF_##shape(C, method, function)
#define SPECTROMETER_BODY(C, signature, expression) \
    bool C::signature { using namespace spectrometer; return expression; }
#define SPECTROMETER_DEF_EXEC(C, m, f) SPECTROMETER_BODY(C, m(), exec(handle(), f))
#define SPECTROMETER_DEF_EXEC_S(C, m, f) \
    SPECTROMETER_BODY(C, m(quint32* status), accepted(f(handle(), status, kWait)))
#define SPECTROMETER_DEF_U32(C, m, f) SPECTROMETER_BODY(C, m(int value), writeU32(handle(), f, value))
#define SPECTROMETER_DEF_U32_PAD8(C, m, f) \
    SPECTROMETER_BODY(C, m(int value), write(handle(), f, twoU32(value, 0)))
#define SPECTROMETER_DEF_READ(C, m, f) SPECTROMETER_BODY(C, m(void* buffer), read(handle(), f, buffer))
#define SPECTROMETER_DEF_READ_S(C, m, f) \
    SPECTROMETER_BODY(C, m(void* buffer, quint32* status), accepted(f(handle(), buffer, status, kWait)))
#define SPECTROMETER_DEF_RECORD(C, m, f) \
    SPECTROMETER_BODY(C, m(const void* record), write(handle(), f, record))
#define SPECTROMETER_DEF_RECORD_S(C, m, f) \
    SPECTROMETER_BODY(C, m(const void* record, quint32* status), accepted(f(handle(), record, status, kWait)))
#define SPECTROMETER_DEF_QUERY_U32(C, m, f) \
    SPECTROMETER_BODY(C, m(int value, void* buffer), queryU32(handle(), f, value, buffer))
#define SPECTROMETER_DEF_QUERY_INDEX(C, m, f) \
    SPECTROMETER_BODY(C, m(void* buffer, int index), queryU32(handle(), f, index, buffer))
#define SPECTROMETER_DEF_TEXT_8(C, m, f) \
    SPECTROMETER_BODY(C, m(const QString& text), writeText<8>(handle(), f, text))
#define SPECTROMETER_DEF_TEXT_255(C, m, f) \
    SPECTROMETER_BODY(C, m(const QString& text), writeText<255>(handle(), f, text))
#define SPECTROMETER_DEF_QUERY_TEXT_64(C, m, f) \
    SPECTROMETER_BODY(C, m(const QString& text, void* buffer), queryText<64>(handle(), f, text, buffer))
#define SPECTROMETER_DEF_QUERY_TEXT_255(C, m, f) \
    SPECTROMETER_BODY(C, m(const QString& text, void* buffer), queryText<255>(handle(), f, text, buffer))
#define SPECTROMETER_DEF_QUERY_TEXT_16_S(C, m, f)                                   \
    SPECTROMETER_BODY(C, m(const QString& text, void* buffer, quint32* status),     \
                      accepted(f(handle(), textRequest<16>(text).bytes, buffer, status, kWait)))
#define SPECTROMETER_DEF_TWO_U32(C, m, f) \
    SPECTROMETER_BODY(C, m(int a, int b), write(handle(), f, twoU32(a, b)))
#define SPECTROMETER_DEF_TWO_U16(C, m, f) \
    SPECTROMETER_BODY(C, m(int first, int second), write(handle(), f, twoU16(first, second)))
#define SPECTROMETER_DEF_U32_U32_U16_U16(C, m, f) \
    SPECTROMETER_BODY(C, m(int a, int b, int c, int d), write(handle(), f, request8312(a, b, c, d)))
#define SPECTROMETER_DEF_READ_U32(C, m, f) \
    SPECTROMETER_BODY(C, m(int* value), readU32Out(handle(), f, value))
#define SPECTROMETER_DEF_READ_TWO_U16(C, m, f) \
    SPECTROMETER_BODY(C, m(int* first, int* second), readTwoU16Out(handle(), f, first, second))
#define SPECTROMETER_DEF_FLAGS_8301(C, m, f) \
    SPECTROMETER_BODY(C, m(int flags), writeU32(handle(), f, int(flagWord8301(flags))))
#define SPECTROMETER_DEF_U16_TEXT255(C, m, f) \
    SPECTROMETER_BODY(C, m(const QString& text, int value), write(handle(), f, request8427(text, value)))
#define SPECTROMETER_DEF_TEXT64_U16(C, m, f) \
    SPECTROMETER_BODY(C, m(const QString& text, int value), write(handle(), f, request8438(text, value)))
#define SPECTROMETER_DEF_TEXT20_TEXT32(C, m, f)                            \
    SPECTROMETER_BODY(C, m(const QString& first, const QString& second),   \
                      write(handle(), f, request8437(first, second)))
#define SPECTROMETER_DEF_TEXTS_140(C, m, f)                                                       \
    SPECTROMETER_BODY(C, m(const QString& t1, const QString& t2, const QString& t3,              \
                           const QString& t4, const QString& t5),                                \
                      write(handle(), f, request8435(t1, t2, t3, t4, t5)))
#define SPECTROMETER_DEF_TEXTS_232(C, m, f)                                                       \
    SPECTROMETER_BODY(C, m(const QString& t1, const QString& t2, const QString& t3,              \
                           const QString& t4, const QString& t5),                                \
                      write(handle(), f, request8436(t1, t2, t3, t4, t5)))
#define SPECTROMETER_DEF_F32_PAD68(C, m, f) \
    SPECTROMETER_BODY(C, m(float value), write(handle(), f, request8551(value)))
#define SPECTROMETER_DEF_U32_NAME32(C, m, f) \
    SPECTROMETER_BODY(C, m(int value, const char* name), write(handle(), f, request8573(value, name)))
#define SPECTROMETER_DEF_VALUE_TEXT_280(C, m, f) \
    SPECTROMETER_BODY(C, m(int value, const QString& text), write(handle(), f, request8320(value, text)))
#define SPECTROMETER_DEF_ACB_264_S(C, m, f)                                 \
    SPECTROMETER_BODY(C, m(int a, int b, int c, quint32* status),           \
                      accepted(f(handle(), request8565(a, b, c).bytes, status, kWait)))
#define SPECTROMETER_DEF_NAME_KEY_S(C, m, f)                                                   \
    SPECTROMETER_BODY(C, m(const QString& name, int a, int b, quint32* status),                \
                      accepted(f(handle(), SpectrumNameKey(quint16(a), name, quint16(b), 0).bytes, \
                                 status, kWait)))
#define SPECTROMETER_DEF_NAME_KEY_QUERY_S(C, m, f)                                           \
    SPECTROMETER_BODY(C, m(int a, int b, int c, void* out, quint32* status),                 \
                      accepted(f(handle(),                                                   \
                                 SpectrumNameKey(quint16(b), QString(), quint16(a), quint16(c)).bytes, \
                                 out, status, kWait)))
#define SPECTROMETER_DEF_NAMED_SPECTRUM_S(C, m, f)                                              \
    SPECTROMETER_BODY(C, m(const void* spectrumRecord, const QString& name, int a, int b,       \
                           quint32* status),                                                    \
                      writeNamedSpectrum(handle(), f, spectrumRecord, name, a, b, status))

// The members every spectrometer protocol class defines alike, from its type id, its handler
// table and its receiveData dispatch (MessageDispatch): the destructor, type(),
// messageHandlers(), bind() (bindWithHandlers: the base's bind without a worker thread, then
// the handlers in table order), receiveData() and unsupportedCommand() (sends nothing, false).
#define SPECTROMETER_PROTOCOL_MEMBERS(C, typeId, handlerTable, dispatchTable)  \
    C::~C() = default;                                                           \
    int C::type() const { return typeId; }                                       \
    std::span<const MessageHandlerRow> C::messageHandlers() { return handlerTable; } \
    void C::bind(int handle, QThread*) { bindWithHandlers(*this, handle, messageHandlers()); } \
    bool C::receiveData(QVariant& data) { return dispatchMessage(*this, data, dispatchTable); } \
    bool C::unsupportedCommand() { return false; }
// Their declarations, inside the class C (receiveData: the signal of a tag list, of one of
// the family's records or of a spectrum by its type; false for any other payload).
#define SPECTROMETER_DECLARE_PROTOCOL_MEMBERS(C)                    \
    ~C() override;                                                   \
    int type() const override;                                       \
    void bind(int handle, QThread* workerThread) override;           \
    static std::span<const MessageHandlerRow> messageHandlers();     \
    bool receiveData(QVariant& data) override;                       \
    bool unsupportedCommand();

// readFile: the shared stored-data read (readStoredObject) with the family's commands and
// rules (StoredDataCommands), on the protocol's handle.
#define SPECTROMETER_DECLARE_READ_FILE                                                    \
    bool readFile(int kind, int a1, int a2, int a3, int a4, int a5, int* out1, int* out2, \
                  int* out3, void* buffer, int capacity, int* bytesRead);
#define SPECTROMETER_DEFINE_READ_FILE(C, storedDataCommands)                                  \
    bool C::readFile(int kind, int a1, int a2, int a3, int a4, int a5, int* out1, int* out2, \
                     int* out3, void* buffer, int capacity, int* bytesRead)                  \
    {                                                                                         \
        return readStoredObject(handle(), storedDataCommands, kind, a1, a2, a3, a4, a5, out1, \
                                out2, out3, buffer, capacity, bytesRead);                     \
    }
