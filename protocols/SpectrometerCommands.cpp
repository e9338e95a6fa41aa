/*
 * Builds the fixed-size little-endian request records that the command macros send, and the send
 * helpers that take more than one expression. Each builder writes its fields at fixed offsets into
 * a RecordBlock of the command's exact size with writeLE and putTextField. The send helpers pass
 * the record's bytes to the link function with kWait and are true only when it returns 0.
 * writeNamedSpectrum builds its larger record on the heap and sends nothing when filling it fails.
 * The two read helpers store into the caller's outputs whether or not the command was accepted.
 */
#include "protocols/SpectrometerCommands.h"

#include <memory>

namespace spectrometer {

bool writeU32(int handle, WriteCommand command, int value)
{
    RecordBlock<4> r;
    // The int is reinterpreted, not range-checked: -1 goes out as FF FF FF FF.
    wire::writeLE<quint32>(r.bytes, quint32(value));
    return write(handle, command, r);
}

bool queryU32(int handle, QueryCommand command, int value, void* reply)
{
    RecordBlock<4> r;
    wire::writeLE<quint32>(r.bytes, quint32(value));
    // The reply goes straight into the caller's buffer, so it must be at least as large as this
    // command's reply.
    return accepted(command(handle, r.bytes, reply, kWait));
}

bool writeNamedSpectrum(int handle, WriteStatusCommand command, const void* spectrumRecord,
                        const QString& name, int first, int second, quint32* status)
{
    // Room for 1024 channels: a longer record is refused, never stored cut.
    std::unique_ptr<NamedSpectrum> request(new NamedSpectrum);
    // fill refuses a null record or one with more than maxChannels channels; the command is then
    // never called and *status is left untouched.
    if (!request->fill(spectrumRecord, name, first, second))
        return false;
    return accepted(command(handle, request->bytes, status, kWait));
}

RecordBlock<8> twoU32(int a, int b)
{
    RecordBlock<8> r;
    wire::writeLE<quint32>(r.bytes, quint32(a));
    // With b = 0 this is the U32_PAD8 form: twoU32(5, 0) gives 05 00 00 00 00 00 00 00.
    wire::writeLE<quint32>(r.bytes + 4, quint32(b));
    return r;
}

RecordBlock<4> twoU16(int first, int second)
{
    RecordBlock<4> r;
    // Each value is cut to its low 16 bits, so 70000 is sent as 4464.
    wire::writeLE<quint16>(r.bytes, quint16(first));
    wire::writeLE<quint16>(r.bytes + 2, quint16(second));
    return r;
}

RecordBlock<12> request8312(int a, int b, int c, int d)
{
    RecordBlock<12> r;
    wire::writeLE<quint32>(r.bytes, quint32(a));
    wire::writeLE<quint32>(r.bytes + 4, quint32(b));
    wire::writeLE<quint16>(r.bytes + 8, quint16(c));
    wire::writeLE<quint16>(r.bytes + 10, quint16(d));
    return r;
}

quint32 flagWord8301(int flags)
{
    // Bit 0 of the result is always set: flags 0 gives 1, flags 3 gives 0x241, and flags 4 still
    // gives 1.
    quint32 value = 1;
    if (flags & 1)
        value |= 0x200;
    if (flags & 2)
        value |= 0x40;
    return value;
}

RecordBlock<257> request8427(const QString& text, int value)
{
    RecordBlock<257> r;
    wire::writeLE<quint16>(r.bytes, quint16(value));
    // The text starts at byte 2, right after the u16, and fills bytes 2 to 256.
    putTextField(r.bytes + 2, 255, text);
    return r;
}

RecordBlock<66> request8438(const QString& text, int value)
{
    RecordBlock<66> r;
    putTextField(r.bytes, 64, text);
    wire::writeLE<quint16>(r.bytes + 64, quint16(value));
    return r;
}

RecordBlock<52> request8437(const QString& first, const QString& second)
{
    RecordBlock<52> r; // the second text comes first on the wire
    putTextField(r.bytes, 20, second);
    putTextField(r.bytes + 20, 32, first);
    return r;
}

RecordBlock<140> request8435(const QString& t1, const QString& t2, const QString& t3,
                             const QString& t4, const QString& t5)
{
    RecordBlock<140> r;
    putTextField(r.bytes, 64, t1);
    putTextField(r.bytes + 64, 16, t2);
    putTextField(r.bytes + 80, 20, t3);
    putTextField(r.bytes + 100, 20, t4);
    putTextField(r.bytes + 120, 20, t5);
    return r;
}

RecordBlock<232> request8436(const QString& t1, const QString& t2, const QString& t3,
                             const QString& t4, const QString& t5)
{
    RecordBlock<232> r; // five texts, then 16 zero bytes
    putTextField(r.bytes, 64, t1);
    putTextField(r.bytes + 64, 16, t2);
    putTextField(r.bytes + 80, 64, t3);
    putTextField(r.bytes + 144, 8, t4);
    putTextField(r.bytes + 152, 64, t5);
    // The fields end at byte 216; the builder writes nothing to bytes 216 to 231.
    return r;
}

RecordBlock<280> request8320(int value, const QString& text)
{
    RecordBlock<280> r;
    wire::writeLE<quint32>(r.bytes, 0);
    // The builder writes nothing to bytes 12 to 23, between the value and the text at 24.
    wire::writeLE<qint32>(r.bytes + 4, -1);
    wire::writeLE<quint32>(r.bytes + 8, quint32(value));
    putTextField(r.bytes + 24, 256, text);
    return r;
}

RecordBlock<68> request8551(float value)
{
    RecordBlock<68> r;
    // Only bytes 0 to 3 are written; the remaining 64 bytes are not touched here.
    wire::writeLE<float>(r.bytes, value);
    return r;
}

RecordBlock<36> request8573(int value, const char* name)
{
    RecordBlock<36> r;
    wire::writeLE<quint32>(r.bytes, quint32(value));
    // A null name gives an all-zero field, and strnlen stops at 32 bytes even if the name has no
    // terminator.
    putTextField(r.bytes + 4, 32, name);
    return r;
}

RecordBlock<264> request8565(int a, int b, int c)
{
    RecordBlock<264> r; // a, c, b in that order on the wire
    wire::writeLE<quint32>(r.bytes, quint32(a));
    wire::writeLE<quint32>(r.bytes + 4, quint32(c));
    wire::writeLE<quint32>(r.bytes + 8, quint32(b));
    return r;
}

// The replies read here are at most 8 bytes in every family; the buffer is larger so that no
// family's capacity runs past it.
bool readU32Out(int handle, ReadCommand command, int* value)
{
    RecordBlock<16> reply;
    // The result is not checked before the reply is read, so on failure *value still receives
    // whatever the first four bytes of the local block hold.
    const int result = command(handle, reply.bytes, kWait);
    if (value)
        *value = int(wire::readLE<quint32>(reply.bytes));
    return accepted(result);
}

bool readTwoU16Out(int handle, ReadCommand command, int* first, int* second)
{
    RecordBlock<16> reply;
    const int result = command(handle, reply.bytes, kWait);
    if (first)
        *first = int(wire::readLE<quint16>(reply.bytes));
    if (second)
        *second = int(wire::readLE<quint16>(reply.bytes + 2));
    return accepted(result);
}

} // namespace spectrometer
