#include "protocols/M34Protocol.h"

#include "devlink/families/m34.h"
#include "protocols/SpectrometerCommands.h"

namespace detail {

// Tags of the M34 tag-list messages.
constexpr char kM34Gamma20Hz[] = "gamma_20hz";
constexpr char kM34LightSensor[] = "light_sensor";
constexpr char kM34Alarms[] = "alarms";
constexpr char kM34CsStabResults[] = "cs_stab_results";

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
    {10004, tagCallback<kM34, kM34Gamma20Hz>},
    {10006, recordCallback<M34_pulse_data, kM34>},
    {10007, recordCallback<M34_status, kM34>},
    {10010, tagCallback<kM34, kM34LightSensor>},
    {10011, tagCallback<kM34, kM34Alarms>},
    {10012, recordCallback<M34_progress_indication, kM34>},
    {10013, recordCallback<M34_connman_data, kM34>},
    {10014, recordCallback<M34_assay_results, kM34>},
    {10009, recordCallback<M34_identify_results, kM34>},
    {10015, tagCallback<kM34, kM34CsStabResults>},
    {10016, recordCallback<M34_message_event, kM34>},
};

using Dispatch = MessageDispatch<M34Protocol>;

// The connection manager is a record here, so "connman" is no tag of this
// family; neither is "bt_manager".
const Dispatch::TagRow kM34Tags[] = {
    {kM34Alarms, &M34Protocol::alarmData},
    {kM34Gamma20Hz, &M34Protocol::total20HzData},
    {kM34LightSensor, &M34Protocol::lightSensorMonoData},
    {kM34CsStabResults, &M34Protocol::csStabResultsData},
};

const Dispatch::SpectrumRow kM34Spectra[] = {
    {1, &M34Protocol::spectrumData},
    {3, &M34Protocol::assaySpectrumData},
    {6, &M34Protocol::identSpectrumData},
    {4, &M34Protocol::csStabSpectrumData},
    {2, &M34Protocol::accumulatedSpectrumData},
    {5, &M34Protocol::bgCalibSpectrumData},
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

const Dispatch kM34Dispatch{kM34Tags, kM34Spectra, kM34Payloads};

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

M34Protocol::~M34Protocol() = default;

int M34Protocol::type() const
{
    return DeviceType::M34;
}

std::span<const MessageHandlerRow> M34Protocol::messageHandlers()
{
    return detail::kM34Handlers;
}

void M34Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    Protocol::bind(handle, nullptr);
    registerMessageHandlers(handle, messageHandlers());
}

bool M34Protocol::receiveData(QVariant& data)
{
    return dispatchMessage(*this, data, detail::kM34Dispatch);
}

// ---------------------------------------------------------------------------
// Command methods: each sends with the reply wait and is true on result 0.
// The tables name method and command function; the shared helpers send.

using namespace spectrometer;

#define M34_EXEC(method, function) \
    bool M34Protocol::method() { return exec(handle(), function); }
#define M34_U32(method, function) \
    bool M34Protocol::method(int value) { return writeU32(handle(), function, value); }
#define M34_U32_OF_8(method, function) \
    bool M34Protocol::method(int value) { return write(handle(), function, twoU32(value, 0)); }
#define M34_READ(method, function) \
    bool M34Protocol::method(void* buffer) { return read(handle(), function, buffer); }
#define M34_RECORD(method, function) \
    bool M34Protocol::method(const void* record) { return write(handle(), function, record); }
#define M34_TEXT(method, function, size)     \
    bool M34Protocol::method(const QString& text) \
    {                                             \
        return writeText<size>(handle(), function, text); \
    }
#define M34_QUERY_TEXT(method, function, size)                  \
    bool M34Protocol::method(const QString& text, void* buffer) \
    {                                                           \
        return queryText<size>(handle(), function, text, buffer); \
    }
#define M34_QUERY_U32(method, function)                   \
    bool M34Protocol::method(int value, void* buffer)     \
    {                                                     \
        return queryU32(handle(), function, value, buffer); \
    }

M34_EXEC(restart, m34_restart)       M34_EXEC(exec8210, m34_exec_8210)
M34_EXEC(exec8220, m34_exec_8220)    M34_EXEC(exec8221, m34_exec_8221)
M34_EXEC(exec8304, m34_exec_8304)    M34_EXEC(exec8305, m34_exec_8305)
M34_EXEC(exec8306, m34_exec_8306)    M34_EXEC(exec8308, m34_exec_8308)
M34_EXEC(exec8310, m34_exec_8310)    M34_EXEC(exec8313, m34_exec_8313)
M34_EXEC(exec8314, m34_exec_8314)    M34_EXEC(exec8326, m34_exec_8326)
M34_EXEC(exec8331, m34_exec_8331)    M34_EXEC(exec8333, m34_exec_8333)
M34_EXEC(exec8361, m34_exec_8361)    M34_EXEC(exec8400, m34_exec_8400)
M34_EXEC(exec8401, m34_exec_8401)    M34_EXEC(exec8431, m34_exec_8431)
M34_EXEC(exec8450, m34_exec_8450)    M34_EXEC(exec8455, m34_exec_8455)
M34_EXEC(exec8456, m34_exec_8456)    M34_EXEC(exec8470, m34_exec_8470)
M34_EXEC(exec8520, m34_exec_8520)    M34_EXEC(exec8610, m34_exec_8610)

M34_U32(sendKey, m34_send_key)       M34_U32(setDataMask, m34_set_message_mask)
M34_U32(write8031, m34_write_8031)   M34_U32(write8307, m34_write_8307)
M34_U32(write8309, m34_write_8309)   M34_U32(write8325, m34_write_8325)
M34_U32(write8332, m34_write_8332)   M34_U32(write8360, m34_write_8360)
M34_U32(write8370, m34_write_8370)   M34_U32(write8428, m34_write_8428)
M34_U32(write8460, m34_write_8460)

M34_U32_OF_8(setDataRecording, m34_set_recording)
M34_U32_OF_8(write8205, m34_write_8205)
M34_U32_OF_8(write8215, m34_write_8215)

M34_READ(getDateTime, m34_get_date_time)  M34_READ(readParams, m34_read_params)
M34_READ(readStatus, m34_read_status)     M34_READ(read8001, m34_read_8001)
M34_READ(read8015, m34_read_8015)         M34_READ(read8204, m34_read_8204)
M34_READ(read8319, m34_read_8319)         M34_READ(read8330, m34_read_8330)
M34_READ(read8421, m34_read_8421)         M34_READ(read8424, m34_read_8424)
M34_READ(read8542, m34_read_8542)         M34_READ(read8550, m34_read_8550)
M34_READ(read8552, m34_read_8552)         M34_READ(read8553, m34_read_8553)

M34_RECORD(setDateTime, m34_set_date_time)
M34_RECORD(writeParams, m34_write_params)
M34_RECORD(write8481, m34_write_8481)

M34_TEXT(write8011, m34_write_8011, 8)    M34_TEXT(write8429, m34_write_8429, 255)
M34_TEXT(write8432, m34_write_8432, 255)  M34_TEXT(write8510, m34_write_8510, 255)
M34_QUERY_TEXT(query8425, m34_query_8425, 255)
M34_QUERY_TEXT(query8426, m34_query_8426, 255)

M34_QUERY_U32(query8321, m34_query_8321)
M34_QUERY_U32(query8334, m34_query_8334)

#undef M34_EXEC
#undef M34_U32
#undef M34_U32_OF_8
#undef M34_READ
#undef M34_RECORD
#undef M34_TEXT
#undef M34_QUERY_TEXT
#undef M34_QUERY_U32

bool M34Protocol::read8345(void* buffer, quint32* status)
{
    return accepted(m34_read_8345(handle(), buffer, status, kWait));
}

bool M34Protocol::write8349(const void* record, quint32* status)
{
    return accepted(m34_write_8349(handle(), record, status, kWait));
}

bool M34Protocol::query8346(const QString& text, void* buffer, quint32* status)
{
    return accepted(m34_query_8346(handle(), textRequest<16>(text).bytes, buffer, status, kWait));
}

bool M34Protocol::write8315(int a, int b)
{
    return write(handle(), m34_write_8315, twoU32(a, b));
}

bool M34Protocol::write8420(int a, int b)
{
    return write(handle(), m34_write_8420, twoU32(a, b));
}

bool M34Protocol::write8018(int first, int second)
{
    return write(handle(), m34_write_8018, twoU16(first, second));
}

bool M34Protocol::write8312(int a, int b, int c, int d)
{
    return write(handle(), m34_write_8312, request8312(a, b, c, d));
}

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

bool M34Protocol::write8301(int flags)
{
    return writeU32(handle(), m34_write_8301, int(flagWord8301(flags)));
}

bool M34Protocol::read8017(int* first, int* second)
{
    RecordBlock<4> reply;
    const int result = m34_read_8017(handle(), reply.bytes, kWait);
    twoU16Out(reply.bytes, first, second);
    return accepted(result);
}

// The one query whose value comes second.
bool M34Protocol::query8480(void* buffer, int index)
{
    return queryU32(handle(), m34_query_8480, index, buffer);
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

bool M34Protocol::write8427(const QString& text, int value)
{
    return write(handle(), m34_write_8427, request8427(text, value));
}

bool M34Protocol::write8438(const QString& text, int value)
{
    return write(handle(), m34_write_8438, request8438(text, value));
}

bool M34Protocol::write8437(const QString& first, const QString& second)
{
    return write(handle(), m34_write_8437, request8437(first, second));
}

bool M34Protocol::write8435(const QString& t1, const QString& t2, const QString& t3,
                            const QString& t4, const QString& t5)
{
    return write(handle(), m34_write_8435, request8435(t1, t2, t3, t4, t5));
}

bool M34Protocol::write8436(const QString& t1, const QString& t2, const QString& t3,
                            const QString& t4, const QString& t5)
{
    return write(handle(), m34_write_8436, request8436(t1, t2, t3, t4, t5));
}

bool M34Protocol::write8320(int value, const QString& text)
{
    return write(handle(), m34_write_8320, request8320(value, text));
}

bool M34Protocol::write8350(const QString& name, int value, quint32* status)
{
    const SpectrumNameKey key{quint16(value), name, 0, 0};
    return accepted(m34_write_8350(handle(), key.bytes, status, kWait));
}

bool M34Protocol::query8353(int a, int b, int c, void* out, quint32* status)
{
    const SpectrumNameKey key{quint16(b), QString(), quint16(a), quint16(c)};
    return accepted(m34_query_8353(handle(), key.bytes, out, status, kWait));
}

bool M34Protocol::write8352(const void* spectrumRecord, const QString& name, int a, int b,
                            quint32* status)
{
    return writeNamedSpectrum(handle(), m34_write_8352, spectrumRecord, name, a, b, status);
}

bool M34Protocol::readFile(int kind, int a1, int a2, int a3, int a4, int a5, int* out1,
                           int* out2, int* out3, void* buffer, int capacity, int* bytesRead)
{
    // bytesRead is touched only once the object was selected, and the chunk
    // reply carries no status byte worth reading: its result alone decides.
    static constexpr StoredDataCommands commands{.rows = m34_stored_data_rows,
                                                 .resetBytesReadFirst = false,
                                                 .chunkStatusChecked = false};
    return readStoredObject(handle(), commands, kind, a1, a2, a3, a4, a5, out1, out2, out3,
                            buffer, capacity, bytesRead);
}

bool M34Protocol::unsupportedCommand()
{
    return false;
}
