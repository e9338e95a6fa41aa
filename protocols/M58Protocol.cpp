/*
 * Drives M58 devices. kM58Handlers routes four message ids to callbacks that post whole status,
 * spectra, spectrum and identification records. receiveData hands a posted record to the matching
 * signal through kM58Payloads. Commands call m58_* functions with handle_ directly, since this
 * class holds no mutex of its own. readFile passes the chunked stored-data download to
 * readStoredObject with the M58 command rows.
 */
#include "protocols/M58Protocol.h"

namespace detail {

constexpr FrameHandler onM58Status = recordCallback<M58_status, DeviceType::M58>;
constexpr FrameHandler onM58Spectra = recordCallback<M58_spectra, DeviceType::M58>;
constexpr FrameHandler onM58Spectrum = recordCallback<M58_spectrum, DeviceType::M58>;
constexpr FrameHandler onM58IdentifyResults = recordCallback<M58_identify_results, DeviceType::M58>;

const MessageHandlerRow kM58Handlers[] = {
    {10001, onM58Status},
    {10005, onM58Spectra},
    {10002, onM58Spectrum},
    {10009, onM58IdentifyResults},
};

// One row per signal; receiveData passes each posted QVariant to dispatchPayloads with these rows.
const family::PayloadRow<M58Protocol> kM58Payloads[] = {
    recordRow<&M58Protocol::statusData>(),
    recordRow<&M58Protocol::spectraData>(),
    recordRow<&M58Protocol::spectrumData>(),
    recordRow<&M58Protocol::identifyResultsData>(),
};

struct M58Record8220 : RecordBlock<12> {
    // Packs the 12-byte record with no gaps: first at 0 and second at 4 as signed 32-bit, third at
    // 8 and fourth at 10 as unsigned 16-bit.
    M58Record8220(qint32 first, qint32 second, quint16 third, quint16 fourth)
    {
        set<qint32, 0>(first);
        set<qint32, 4>(second);
        set<quint16, 8>(third);
        set<quint16, 10>(fourth);
    }
};
SONDREX_RECORD_SIZE(M58Record8220, 12);

} // namespace detail

M58Protocol::M58Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M58_status>>("std::tr1::shared_ptr<M58_status>");
    registerPayloadType<std::tr1::shared_ptr<M58_spectra>>("std::tr1::shared_ptr<M58_spectra>");
    registerPayloadType<std::tr1::shared_ptr<M58_spectrum>>("std::tr1::shared_ptr<M58_spectrum>");
    registerPayloadType<std::tr1::shared_ptr<M58_identify_results>>("std::tr1::shared_ptr<M58_identify_results>");
}

M58Protocol::~M58Protocol() = default;

std::span<const MessageHandlerRow> M58Protocol::messageHandlers()
{
    return detail::kM58Handlers;
}

void M58Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

bool M58Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M58Protocol>(*this, data, detail::kM58Payloads);
}

bool M58Protocol::write8220(int first, int second, quint16 third, quint16 fourth)
{
    const detail::M58Record8220 record(first, second, third, fourth);
    // record is a local, so its bytes are valid only for the length of this call.
    return family::call<&m58_write_8220>(handle_, record.bytes);
}

bool M58Protocol::readFile(int first, int selector, int third, int fourth, int fifth, int sixth,
                           int* size1, int* size2, int* size3, void* buffer, int capacity,
                           int* bytesRead)
{
    // The M58 chunk reply carries its data right after the length field.
    static constexpr StoredDataCommands commands{.rows = m58_stored_data_rows, .chunkHeader = 4};
    return readStoredObject(handle_, commands, first, selector, third, fourth, fifth, sixth, size1,
                            size2, size3, buffer, capacity, bytesRead);
}
