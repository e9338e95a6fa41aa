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

#define M36_DEFINE(shape, method, function) SPECTROMETER_DEFINE(M36Commands, shape, method, function)
M36_METHODS(M36_DEFINE)
#undef M36_DEFINE

// The family's chunk read has no status out-value, and bytesRead is reset only once the object
// was selected.
constexpr StoredDataCommands kM36StoredData{.rows = m36_stored_data_rows,
                                            .resetBytesReadFirst = false,
                                            .chunkStatusChecked = false};
SPECTROMETER_DEFINE_READ_FILE(M36Commands, kM36StoredData)

// --- Layouts of their own ---

bool M36Commands::write8570(int value)
{
    RecordBlock<66> r; // u16 value, then 64 zero bytes
    wire::writeLE<quint16>(r.bytes, quint16(value));
    return write(handle(), m36_write_8570, r);
}

bool M36Commands::write8320(int value, const QString& text)
{
    // Four bytes longer than the M52 request: four zero bytes first, and the text at 28.
    RecordBlock<284> r;
    wire::writeLE<qint32>(r.bytes + 4, -1);
    wire::writeLE<quint32>(r.bytes + 8, quint32(value));
    putTextField(r.bytes + 28, 256, text);
    return write(handle(), m36_write_8320, r);
}

bool M36Commands::write8350(const QString& name, int value, quint32* status)
{
    const SpectrumNameKey key{quint16(value), name, 0, 0};
    return accepted(m36_write_8350(handle(), key.bytes, status, kWait));
}

bool M36Commands::query8353(const QString& name, int a, int b, void* buffer, quint32* status)
{
    const SpectrumNameKey key{quint16(a), name, 0, quint16(b)};
    return accepted(m36_query_8353(handle(), key.bytes, buffer, status, kWait));
}
