#include "protocols/M34Protocol.h"

#include "devlink/families/m34.h"
#include "protocols/SpectrometerCommands.h"

namespace detail {

// The common spectrum message, but the device keeps the two header floats
// the other way round and reports garbage in its last channel.
const SpectrumLayout kM34SpectrumLayout{.codeOffset = 0,
                                        .codes = kSpectrometerSpectrumCodes,
                                        .countOffset = 2,
                                        .channelsOffset = 126,
                                        .fields = kSpectrometerSpectrumFields,
                                        .zeroLastChannel = true,
                                        .floatsSwapped = true,
                                        .moreFields = {}};

constexpr int kM34 = DeviceType::M34;

// The M34 message handlers, in registration order. No handler for 10001,
// 10008, 10017 (on-the-fly assay) and 10018 (Bluetooth manager).
const MessageHandlerRow kM34Handlers[] = {
    {10002, spectrumCallback<kM34, &spectrumFromLayout<kM34SpectrumLayout>>},
    {10003, recordCallback<M34_keyboard_data, kM34>},
    {10005, recordCallback<M34_total_data, kM34>},
    {10004, tagCallback<kM34, spectrometer_tags::kGamma20Hz>},
    {10006, recordCallback<M34_pulse_data, kM34>},
    {10007, recordCallback<M34_status, kM34>},
    {10010, tagCallback<kM34, spectrometer_tags::kLightSensor>},
    {10011, tagCallback<kM34, spectrometer_tags::kAlarms>},
    {10012, recordCallback<M34_progress_indication, kM34>},
    {10013, recordCallback<M34_connman_data, kM34>},
    {10014, recordCallback<M34_assay_results, kM34>},
    {10009, recordCallback<M34_identify_results, kM34>},
    {10015, tagCallback<kM34, spectrometer_tags::kCsStabResults>},
    {10016, recordCallback<M34_message_event, kM34>},
};

using Dispatch = MessageDispatch<M34Protocol>;

// The connection manager is a record here, so "connman" is no tag of this
// family; neither is "bt_manager".
const Dispatch::TagRow kM34Tags[] = {
    {spectrometer_tags::kAlarms, &M34Protocol::alarmData},
    {spectrometer_tags::kGamma20Hz, &M34Protocol::total20HzData},
    {spectrometer_tags::kLightSensor, &M34Protocol::lightSensorMonoData},
    {spectrometer_tags::kCsStabResults, &M34Protocol::csStabResultsData},
};

// Assay results have one message here: no split by assay code.
const Dispatch::PayloadRow kM34Payloads[] = {
    recordRow<&M34Protocol::totalData>(),
    spectrumRow<M34Protocol>(),
    recordRow<&M34Protocol::keyboardData>(),
    recordRow<&M34Protocol::pulseData>(),
    recordRow<&M34Protocol::statusData>(),
    recordRow<&M34Protocol::progressData>(),
    recordRow<&M34Protocol::messageData>(),
    recordRow<&M34Protocol::assayResultsData>(),
    recordRow<&M34Protocol::identifyResultsData>(),
    recordRow<&M34Protocol::connmanData>(),
};

const Dispatch kM34Dispatch{kM34Tags, kSpectrometerSpectra<M34Protocol>, kM34Payloads};

// bytesRead is touched only once the object was selected, and the chunk reply carries no
// status byte worth reading: its result alone decides.
constexpr StoredDataCommands kM34StoredData{.rows = m34_stored_data_rows,
                                            .resetBytesReadFirst = false,
                                            .chunkStatusChecked = false};

} // namespace detail

// ---------------------------------------------------------------------------

M34Protocol::M34Protocol()
{
    // Not M34_total_data nor Spectrum: their names come with the signals'
    // meta-object and their declarations.
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M34_spectrum_data>>("std::tr1::shared_ptr<M34_spectrum_data>");
    registerPayloadType<std::tr1::shared_ptr<M34_keyboard_data>>("std::tr1::shared_ptr<M34_keyboard_data>");
    registerPayloadType<std::tr1::shared_ptr<M34_pulse_data>>("std::tr1::shared_ptr<M34_pulse_data>");
    registerPayloadType<std::tr1::shared_ptr<M34_status>>("std::tr1::shared_ptr<M34_status>");
    registerPayloadType<std::tr1::shared_ptr<M34_progress_indication>>("std::tr1::shared_ptr<M34_progress_indication>");
    registerPayloadType<std::tr1::shared_ptr<M34_connman_data>>("std::tr1::shared_ptr<M34_connman_data>");
    registerPayloadType<std::tr1::shared_ptr<M34_assay_results>>("std::tr1::shared_ptr<M34_assay_results>");
    registerPayloadType<std::tr1::shared_ptr<M34_identify_results>>("std::tr1::shared_ptr<M34_identify_results>");
    registerPayloadType<std::tr1::shared_ptr<M34_message_event>>("std::tr1::shared_ptr<M34_message_event>");
}

SPECTROMETER_PROTOCOL_MEMBERS(M34Protocol, DeviceType::M34, detail::kM34Handlers,
                              detail::kM34Dispatch)
SPECTROMETER_DEFINE_READ_FILE(M34Protocol, detail::kM34StoredData)

// ---------------------------------------------------------------------------
// Command methods: each sends with the reply wait and is true on result 0.

#define M34_DEFINE(shape, method, function) SPECTROMETER_DEFINE(M34Protocol, shape, method, function)
M34_METHODS(M34_DEFINE)
#undef M34_DEFINE

// The methods that fit no shared shape.

using namespace spectrometer;

bool M34Protocol::write8546(float value)
{
    RecordBlock<4> r;
    wire::writeLE<float>(r.bytes, value);
    return write(handle(), m34_write_8546, r);
}

bool M34Protocol::write8545(int a, int b, float c)
{
    RecordBlock<40> r; // then 28 zero bytes
    wire::writeLE<quint32>(r.bytes, quint32(a));
    wire::writeLE<quint32>(r.bytes + 4, quint32(b));
    wire::writeLE<float>(r.bytes + 8, c);
    return write(handle(), m34_write_8545, r);
}

bool M34Protocol::query8540(const void* record, void* buffer)
{
    return accepted(m34_query_8540(handle(), record, buffer, kWait));
}

bool M34Protocol::query8554(int a, int b, int* out)
{
    // The device answers into the request's own 40 bytes: the link library
    // has built the frame from them before the reply is copied back.
    RecordBlock<40> r;
    wire::writeLE<quint32>(r.bytes, quint32(a));
    wire::writeLE<quint32>(r.bytes + 4, quint32(b));
    const bool ok = accepted(m34_query_8554(handle(), r.bytes, r.bytes, kWait));
    if (out)
        *out = ok ? int(wire::readLE<quint32>(r.bytes + 12)) : 0;
    return ok;
}

bool M34Protocol::write8350(const QString& name, int value, quint32* status)
{
    const SpectrumNameKey key{quint16(value), name, 0, 0};
    return accepted(m34_write_8350(handle(), key.bytes, status, kWait));
}
