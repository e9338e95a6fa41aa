#include "protocols/M30Protocol.h"

#include "devlink/families/m30.h"
#include "protocols/CodedSpectrometer.h"

namespace {

using Messages = CodedSpectrometerMessages<M30Protocol, DeviceType::M30>;

// M30 and M52: bytesRead reset first, the chunk's status byte counts.
constexpr StoredDataCommands kStoredData{.rows = m30_stored_data_rows};

} // namespace

// Unlike M52Protocol it registers no name for std::tr1::shared_ptr<Spectrum>.
M30Protocol::M30Protocol()
{
    M30_RECORDS(SONDREX_REGISTER_RECORD_PAYLOAD)
}

SPECTROMETER_PROTOCOL_MEMBERS(M30Protocol, DeviceType::M30, Messages::handlers, Messages::dispatch)
SPECTROMETER_DEFINE_READ_FILE(M30Protocol, kStoredData)

#define M30_DEFINE(shape, method, function) SPECTROMETER_DEFINE(M30Protocol, shape, method, function)
M30_METHODS(M30_DEFINE)
#undef M30_DEFINE
