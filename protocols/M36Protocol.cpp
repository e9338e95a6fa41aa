#include "protocols/M36Protocol.h"

#include "devlink/families/m36.h"
#include "protocols/M36Family.h"
#include "protocols/SpectrometerCommands.h"

namespace detail {

SpectrumLayout m36FamilySpectrumLayout(float fwhmDivisor,
                                       std::span<const SpectrumFieldRow> moreFields)
{
    return SpectrumLayout{
        .codeOffset = 0,
        .codes = kSpectrometerSpectrumCodes,
        .countOffset = 2,
        .channelsOffset = 126,
        .fwhmDivisor = fwhmDivisor,
        .fields = kSpectrometerSpectrumFields,
        .floatsSwapped = true,
        .moreFields = moreFields,
    };
}

const SpectrumLayout kM36SpectrumLayout = m36FamilySpectrumLayout();

} // namespace detail

template class M36FamilyProtocol<M36Protocol>;

M36Protocol::M36Protocol()
{
    M36_FAMILY_REGISTER_TYPES(M36)
}

M36Protocol::~M36Protocol() = default;

std::span<const MessageHandlerRow> M36Protocol::messageHandlers()
{
    using namespace detail;
    return M36FamilyHandlers<M36Protocol, DeviceType::M36,
                             &spectrumFromLayout<kM36SpectrumLayout>>::rows();
}

// ---------------------------------------------------------------------------
// Command methods: each sends with the reply wait and is true on result 0. An M56 device
// takes the same frames, so these serve M56Protocol as well.

using namespace spectrometer;

M36Commands::~M36Commands() = default;

#define M36_DEFINE_NO_ARGUMENT(method, function) \
    bool M36Commands::method() { return exec(commandHandle(), function); }
#define M36_DEFINE_INT(method, function) \
    bool M36Commands::method(int value) { return writeU32(commandHandle(), function, value); }
#define M36_DEFINE_READ(method, function) \
    bool M36Commands::method(void* buffer) { return read(commandHandle(), function, buffer); }
#define M36_DEFINE_RECORD(method, function) \
    bool M36Commands::method(const void* record) { return write(commandHandle(), function, record); }
#define M36_DEFINE_TEXT(method, function) \
    bool M36Commands::method(const QString& text) { return writeText<255>(commandHandle(), function, text); }
M36_NO_ARGUMENT_METHODS(M36_DEFINE_NO_ARGUMENT)
M36_INT_METHODS(M36_DEFINE_INT)
M36_READ_METHODS(M36_DEFINE_READ)
M36_RECORD_METHODS(M36_DEFINE_RECORD)
M36_TEXT_METHODS(M36_DEFINE_TEXT)

bool M36Commands::read8345(void* buffer, quint32* status)
{
    return accepted(m36_read_8345(commandHandle(), buffer, status, kWait));
}

bool M36Commands::write8349(const void* record, quint32* status)
{
    return accepted(m36_write_8349(commandHandle(), record, status, kWait));
}

bool M36Commands::query8321(int v, void* b) { return queryU32(commandHandle(), m36_query_8321, v, b); }
bool M36Commands::query8530(int v, void* b) { return queryU32(commandHandle(), m36_query_8530, v, b); }
// The one query whose value comes second.
bool M36Commands::query8480(void* b, int index) { return queryU32(commandHandle(), m36_query_8480, index, b); }

bool M36Commands::query8425(const QString& text, void* buffer)
{
    return queryText<255>(commandHandle(), m36_query_8425, text, buffer);
}
bool M36Commands::query8426(const QString& text, void* buffer)
{
    return queryText<255>(commandHandle(), m36_query_8426, text, buffer);
}
bool M36Commands::query8346(const QString& text, void* buffer, quint32* status)
{
    return accepted(m36_query_8346(commandHandle(), textRequest<16>(text).bytes, buffer, status,
                                   kWait));
}

// --- Layouts of their own (the shared ones from SpectrometerCommands) ---

bool M36Commands::setDataMask(int mask)
{
    // u32 mask, then four bytes the device expects as zero.
    return write(commandHandle(), m36_set_message_mask, twoU32(mask, 0));
}

bool M36Commands::read8015(int* value)
{
    return readU32Out(commandHandle(), m36_read_8015, value);
}

bool M36Commands::write8312(int a, int b, int c, int d)
{
    return write(commandHandle(), m36_write_8312, request8312(a, b, c, d));
}

bool M36Commands::write8420(int a, int b) { return write(commandHandle(), m36_write_8420, twoU32(a, b)); }

bool M36Commands::write8570(int value)
{
    RecordBlock<66> r; // u16 value, then 64 zero bytes
    wire::writeLE<quint16>(r.bytes, quint16(value));
    return write(commandHandle(), m36_write_8570, r);
}

bool M36Commands::write8427(const QString& text, int value)
{
    return write(commandHandle(), m36_write_8427, request8427(text, value));
}

bool M36Commands::write8438(const QString& text, int value)
{
    return write(commandHandle(), m36_write_8438, request8438(text, value));
}

bool M36Commands::write8437(const QString& first, const QString& second)
{
    return write(commandHandle(), m36_write_8437, request8437(first, second));
}

bool M36Commands::write8435(const QString& t1, const QString& t2, const QString& t3,
                            const QString& t4, const QString& t5)
{
    return write(commandHandle(), m36_write_8435, request8435(t1, t2, t3, t4, t5));
}

bool M36Commands::write8436(const QString& t1, const QString& t2, const QString& t3,
                            const QString& t4, const QString& t5)
{
    return write(commandHandle(), m36_write_8436, request8436(t1, t2, t3, t4, t5));
}

bool M36Commands::write8320(int value, const QString& text)
{
    // Four bytes longer than the M52 request: four zero bytes first, and the text at 28.
    RecordBlock<284> r;
    wire::writeLE<qint32>(r.bytes + 4, -1);
    wire::writeLE<quint32>(r.bytes + 8, quint32(value));
    putTextField(r.bytes + 28, 256, text);
    return write(commandHandle(), m36_write_8320, r);
}

bool M36Commands::write8350(const QString& name, int value, quint32* status)
{
    const SpectrumNameKey key{quint16(value), name, 0, 0};
    return accepted(m36_write_8350(commandHandle(), key.bytes, status, kWait));
}

bool M36Commands::query8353(const QString& name, int a, int b, void* buffer, quint32* status)
{
    const SpectrumNameKey key{quint16(a), name, 0, quint16(b)};
    return accepted(m36_query_8353(commandHandle(), key.bytes, buffer, status, kWait));
}

bool M36Commands::write8352(const void* spectrumRecord, const QString& name, int a, int b,
                            quint32* status)
{
    return writeNamedSpectrum(commandHandle(), m36_write_8352, spectrumRecord, name, a, b, status);
}

bool M36Commands::readFile(int kind, int a1, int a2, int a3, int a4, int a5, int* out1,
                           int* out2, int* out3, void* buffer, int capacity, int* bytesRead)
{
    // The family's chunk read has no status out-value, and bytesRead is reset only once the
    // object was selected.
    static constexpr StoredDataCommands commands{.rows = m36_stored_data_rows,
                                                 .resetBytesReadFirst = false,
                                                 .chunkStatusChecked = false};
    return readStoredObject(commandHandle(), commands, kind, a1, a2, a3, a4, a5, out1, out2,
                            out3, buffer, capacity, bytesRead);
}
