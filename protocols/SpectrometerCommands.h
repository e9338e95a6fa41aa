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

// Reads a reply of two u16 (8017) into the caller's ints, zero-extended;
// both are always written (0 when the reply buffer stayed zero).
void twoU16Out(const unsigned char* reply, int* first, int* second);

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

} // namespace spectrometer
