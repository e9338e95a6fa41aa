#include "protocols/M28Protocol.h"

#include "devlink/families/m28.h"
#include "protocols/CodedSpectrometer.h"

namespace {

constexpr int kM28 = DeviceType::M28;
constexpr int kWait = 1;

// The spectrum payload of 10002 and 10008: no code (the message id fixes the type), u32
// count at 0, u32 channels from 228, 32-bit times. Only the accumulated spectrum reads the
// device value at 8, so it leads the rows and the live layout skips it.
constexpr SpectrumFieldRow kAccumulatedFields[] = {
    {SpectrumField::DeviceValue, 8, WireType::U32},
    {SpectrumField::Fwhm, 4, WireType::U16},
    {SpectrumField::SequenceNum, 6, WireType::U16},
    {SpectrumField::DeviceFloat1, 12, WireType::F32},
    {SpectrumField::DeviceInt2, 18, WireType::U32},
    {SpectrumField::DeviceInt1, 22, WireType::U32},
    {SpectrumField::DeviceFloat2, 26, WireType::F32},
    {SpectrumField::DeviceInt3, 42, WireType::U32},
    {SpectrumField::DeviceInt4, 46, WireType::U32},
    {SpectrumField::ClockTime, 110, WireType::U32},
    {SpectrumField::LiveTime, 114, WireType::U32},
    {SpectrumField::TotalCount, 164, WireType::U32},
};

constexpr SpectrumLayout m28Layout(int type, std::span<const SpectrumFieldRow> fields)
{
    return SpectrumLayout{-1, type, {}, 0, 228, WireType::U32, 100.0f, fields, false};
}

constexpr SpectrumLayout kLiveSpectrum = m28Layout(1, std::span(kAccumulatedFields).subspan(1));
constexpr SpectrumLayout kAccumulatedSpectrum = m28Layout(2, kAccumulatedFields);

constexpr char kMessage[] = "message";

const MessageHandlerRow kHandlers[] = {
    {10002, spectrumCallback<kM28, &spectrumFromLayout<kLiveSpectrum>>},
    {10008, spectrumCallback<kM28, &spectrumFromLayout<kAccumulatedSpectrum>>},
    {10003, recordCallback<M28_keyboard_data, kM28>},
    {10005, recordCallback<M28_total_data, kM28>},
    {10004, tagCallback<kM28, spectrometer_tags::kGamma20Hz>},
    {10006, recordCallback<M28_pulse_data, kM28>},
    {10007, recordCallback<M28_status, kM28>},
    {10010, tagCallback<kM28, spectrometer_tags::kLightSensor>},
    {10011, tagCallback<kM28, spectrometer_tags::kAlarms>},
    {10012, recordCallback<M28_progress_indication, kM28>},
    {10013, recordCallback<M28_connman_data, kM28>},
    {10014, tagCallback<kM28, kMessage>},
    {10015, recordCallback<M28_cs_calib_data, kM28>},
};

using Dispatch = MessageDispatch<M28Protocol>;

const Dispatch::TagRow kTags[] = {
    {spectrometer_tags::kAlarms, &M28Protocol::alarmData},
    {spectrometer_tags::kGamma20Hz, &M28Protocol::total20HzData},
    {spectrometer_tags::kLightSensor, &M28Protocol::lightSensorMonoData},
    {kMessage, &M28Protocol::messageData},
};

const Dispatch::SpectrumRow kSpectra[] = {
    {1, &M28Protocol::spectrumData},
    {2, &M28Protocol::accSpectrumData},
};

const Dispatch::PayloadRow kPayloads[] = {
    recordRow<&M28Protocol::totalData>(),
    spectrumRow<M28Protocol>(),
    recordRow<&M28Protocol::keyboardData>(),
    recordRow<&M28Protocol::pulseData>(),
    recordRow<&M28Protocol::statusData>(),
    recordRow<&M28Protocol::progressData>(),
    recordRow<&M28Protocol::identResultsData>(),
    recordRow<&M28Protocol::connmanData>(),
    recordRow<&M28Protocol::csCalibData>(),
};

const Dispatch kDispatch{kTags, kSpectra, kPayloads};

// bytesRead is reset once the object was selected, the chunk has no status out-value, and
// the selection counts only when its reply's parameter field is 0.
constexpr StoredDataCommands kStoredData{.rows = m28_stored_data_rows,
                                         .resetBytesReadFirst = false,
                                         .chunkStatusChecked = false,
                                         .selectParameterMustBeZero = true};

} // namespace

M28Protocol::M28Protocol()
{
    M28_RECORDS(SONDREX_REGISTER_RECORD_PAYLOAD)
}

SPECTROMETER_PROTOCOL_MEMBERS(M28Protocol, DeviceType::M28, kHandlers, kDispatch)
SPECTROMETER_DEFINE_READ_FILE(M28Protocol, kStoredData)

#define M28_DEFINE(shape, method, function) SPECTROMETER_DEFINE(M28Protocol, shape, method, function)
M28_METHODS(M28_DEFINE)
#undef M28_DEFINE

bool M28Protocol::write8307(int a, int value)
{
    if (value == -1) {
        // -1 stands for the device's own current value, the parameter block's first u16;
        // a failed read leaves the zeroed block, so 0 is sent.
        RecordBlock<1408> params;
        (void)m28_read_params(handle(), params.bytes, kWait);
        value = int(wire::readLE<quint16>(params.bytes));
    }
    RecordBlock<6> request;
    wire::writeLE<qint32>(request.bytes, qint32(value));
    wire::writeLE<quint16>(request.bytes + 4, quint16(a));
    return m28_write_8307(handle(), request.bytes, kWait) == 0;
}

bool M28Protocol::query8480Index0(void* out)
{
    return m28_query_8480(handle(), 0, out, kWait) == 0;
}

bool M28Protocol::query8480Index1(void* out)
{
    return m28_query_8480(handle(), 1, out, kWait) == 0;
}

bool M28Protocol::query8480Index2(void* out)
{
    return m28_query_8480(handle(), 2, out, kWait) == 0;
}
