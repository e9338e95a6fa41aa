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

bool M36Commands::restart() { return exec(commandHandle(), m36_restart); }
bool M36Commands::exec8210() { return exec(commandHandle(), m36_exec_8210); }
bool M36Commands::exec8220() { return exec(commandHandle(), m36_exec_8220); }
bool M36Commands::exec8221() { return exec(commandHandle(), m36_exec_8221); }
bool M36Commands::exec8304() { return exec(commandHandle(), m36_exec_8304); }
bool M36Commands::exec8305() { return exec(commandHandle(), m36_exec_8305); }
bool M36Commands::exec8306() { return exec(commandHandle(), m36_exec_8306); }
bool M36Commands::exec8308() { return exec(commandHandle(), m36_exec_8308); }
bool M36Commands::exec8310() { return exec(commandHandle(), m36_exec_8310); }
bool M36Commands::exec8313() { return exec(commandHandle(), m36_exec_8313); }
bool M36Commands::exec8314() { return exec(commandHandle(), m36_exec_8314); }
bool M36Commands::exec8326() { return exec(commandHandle(), m36_exec_8326); }
bool M36Commands::exec8361() { return exec(commandHandle(), m36_exec_8361); }
bool M36Commands::exec8400() { return exec(commandHandle(), m36_exec_8400); }
bool M36Commands::exec8431() { return exec(commandHandle(), m36_exec_8431); }
bool M36Commands::exec8450() { return exec(commandHandle(), m36_exec_8450); }
bool M36Commands::exec8455() { return exec(commandHandle(), m36_exec_8455); }
bool M36Commands::exec8456() { return exec(commandHandle(), m36_exec_8456); }
bool M36Commands::exec8470() { return exec(commandHandle(), m36_exec_8470); }
bool M36Commands::exec8520() { return exec(commandHandle(), m36_exec_8520); }

bool M36Commands::setDataRecording(int on) { return writeU32(commandHandle(), m36_set_recording, on); }
bool M36Commands::write8211(int v) { return writeU32(commandHandle(), m36_write_8211, v); }
bool M36Commands::write8307(int v) { return writeU32(commandHandle(), m36_write_8307, v); }
bool M36Commands::write8309(int v) { return writeU32(commandHandle(), m36_write_8309, v); }
bool M36Commands::write8325(int v) { return writeU32(commandHandle(), m36_write_8325, v); }
bool M36Commands::write8360(int v) { return writeU32(commandHandle(), m36_write_8360, v); }
bool M36Commands::write8370(int v) { return writeU32(commandHandle(), m36_write_8370, v); }
bool M36Commands::write8428(int v) { return writeU32(commandHandle(), m36_write_8428, v); }
bool M36Commands::write8460(int v) { return writeU32(commandHandle(), m36_write_8460, v); }
bool M36Commands::write8540(int v) { return writeU32(commandHandle(), m36_write_8540, v); }

bool M36Commands::getDateTime(void* b) { return read(commandHandle(), m36_get_date_time, b); }
bool M36Commands::readParams(void* b) { return read(commandHandle(), m36_read_params, b); }
bool M36Commands::readStatus(void* b) { return read(commandHandle(), m36_read_status, b); }
bool M36Commands::read8001(void* b) { return read(commandHandle(), m36_read_8001, b); }
bool M36Commands::read8319(void* b) { return read(commandHandle(), m36_read_8319, b); }
bool M36Commands::read8423(void* b) { return read(commandHandle(), m36_read_8423, b); }
bool M36Commands::read8424(void* b) { return read(commandHandle(), m36_read_8424, b); }
bool M36Commands::read8345(void* buffer, quint32* status)
{
    return accepted(m36_read_8345(commandHandle(), buffer, status, kWait));
}

bool M36Commands::setDateTime(const void* r) { return write(commandHandle(), m36_set_date_time, r); }
bool M36Commands::writeParams(const void* r) { return write(commandHandle(), m36_write_params, r); }
bool M36Commands::write8481(const void* r) { return write(commandHandle(), m36_write_8481, r); }
bool M36Commands::write8560(const void* r) { return write(commandHandle(), m36_write_8560, r); }
bool M36Commands::write8349(const void* record, quint32* status)
{
    return accepted(m36_write_8349(commandHandle(), record, status, kWait));
}

bool M36Commands::query8321(int v, void* b) { return queryU32(commandHandle(), m36_query_8321, v, b); }
bool M36Commands::query8530(int v, void* b) { return queryU32(commandHandle(), m36_query_8530, v, b); }
// The one query whose value comes second.
bool M36Commands::query8480(void* b, int index) { return queryU32(commandHandle(), m36_query_8480, index, b); }

bool M36Commands::write8429(const QString& t) { return writeText<255>(commandHandle(), m36_write_8429, t); }
bool M36Commands::write8432(const QString& t) { return writeText<255>(commandHandle(), m36_write_8432, t); }
bool M36Commands::write8510(const QString& t) { return writeText<255>(commandHandle(), m36_write_8510, t); }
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
    RecordBlock<8> reply; // zero: a missing reply reads as 0
    const int result = m36_read_8015(commandHandle(), reply.bytes, kWait);
    if (value)
        *value = int(wire::readLE<quint32>(reply.bytes));
    return accepted(result);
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
