#include "protocols/M52Protocol.h"

#include "devlink/families/m52.h"
#include "protocols/SpectrometerCommands.h"

namespace detail {

// Tags of the M52 tag-list messages.
constexpr char kM52Gamma20Hz[] = "gamma_20hz";
constexpr char kM52LightSensor[] = "light_sensor";
constexpr char kM52Alarms[] = "alarms";
constexpr char kM52Connman[] = "connman";
constexpr char kM52CsStabResults[] = "cs_stab_results";
constexpr char kM52BtManager[] = "bt_manager";

// On-the-fly assay results share the record of the plain ones; the raised
// code tells them apart in receiveData (which lowers it again).
static void raiseAssayCode(M52_assay_results& r)
{
    r.set_assay_code(quint16(r.assay_code() + kOnflyAssayCodeRaise));
}

constexpr int kM52 = DeviceType::M52;

// The M52 message handlers, in registration order.
const MessageHandlerRow kM52Handlers[] = {
    {10002, spectrumCallback<kM52, &spectrumFromLayout<kSpectrometerSpectrumLayout>>},
    {10003, recordCallback<M52_keyboard_data, kM52>},
    {10005, recordCallback<M52_total_data, kM52>},
    {10004, tagCallback<kM52, kM52Gamma20Hz>},
    {10006, recordCallback<M52_pulse_data, kM52>},
    {10007, recordCallback<M52_status, kM52>},
    {10010, tagCallback<kM52, kM52LightSensor>},
    {10011, tagCallback<kM52, kM52Alarms>},
    {10012, recordCallback<M52_progress_indication, kM52>},
    {10013, tagCallback<kM52, kM52Connman>},
    {10014, recordCallback<M52_assay_results, kM52>},
    {10017, recordCallback<M52_assay_results, kM52, raiseAssayCode>},
    {10009, recordCallback<M52_identify_results, kM52>},
    {10015, tagCallback<kM52, kM52CsStabResults>},
    {10016, recordCallback<M52_message_event, kM52>},
    {10018, tagCallback<kM52, kM52BtManager>},
};

using Dispatch = MessageDispatch<M52Protocol>;

const Dispatch::TagRow kM52Tags[] = {
    {kM52Alarms, &M52Protocol::alarmData},
    {kM52Gamma20Hz, &M52Protocol::total20HzData},
    {kM52LightSensor, &M52Protocol::lightSensorMonoData},
    {kM52CsStabResults, &M52Protocol::csStabResultsData},
    {kM52BtManager, &M52Protocol::btManagerData},
    {kM52Connman, &M52Protocol::connmanData},
};

const Dispatch::SpectrumRow kM52Spectra[] = {
    {1, &M52Protocol::spectrumData},
    {3, &M52Protocol::assaySpectrumData},
    {6, &M52Protocol::identSpectrumData},
    {4, &M52Protocol::csStabSpectrumData},
    {2, &M52Protocol::accumulatedSpectrumData},
    {5, &M52Protocol::bgCalibSpectrumData},
};

const Dispatch::PayloadRow kM52Payloads[] = {
    recordRow<&M52Protocol::totalData>(),
    spectrumRow<M52Protocol>(),
    recordRow<&M52Protocol::keyboardData>(),
    recordRow<&M52Protocol::pulseData>(),
    recordRow<&M52Protocol::statusData>(),
    recordRow<&M52Protocol::progressData>(),
    recordRow<&M52Protocol::messageData>(),
    assayRow<&M52Protocol::assayResultsData, &M52Protocol::onflyAssayResultsData>(),
    recordRow<&M52Protocol::identifyResultsData>(),
};

const Dispatch kM52Dispatch{kM52Tags, kM52Spectra, kM52Payloads};

} // namespace detail

// ---------------------------------------------------------------------------

M52Protocol::M52Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M52_spectrum_data>>("std::tr1::shared_ptr<M52_spectrum_data>");
    registerPayloadType<std::tr1::shared_ptr<M52_keyboard_data>>("std::tr1::shared_ptr<M52_keyboard_data>");
    registerPayloadType<std::tr1::shared_ptr<M52_total_data>>("std::tr1::shared_ptr<M52_total_data>");
    registerPayloadType<std::tr1::shared_ptr<M52_pulse_data>>("std::tr1::shared_ptr<M52_pulse_data>");
    registerPayloadType<std::tr1::shared_ptr<M52_status>>("std::tr1::shared_ptr<M52_status>");
    registerPayloadType<std::tr1::shared_ptr<M52_progress_indication>>("std::tr1::shared_ptr<M52_progress_indication>");
    registerPayloadType<std::tr1::shared_ptr<M52_assay_results>>("std::tr1::shared_ptr<M52_assay_results>");
    registerPayloadType<std::tr1::shared_ptr<M52_identify_results>>("std::tr1::shared_ptr<M52_identify_results>");
    registerPayloadType<std::tr1::shared_ptr<M52_message_event>>("std::tr1::shared_ptr<M52_message_event>");
    registerPayloadType<std::tr1::shared_ptr<Spectrum>>("std::tr1::shared_ptr<Spectrum>");
}

M52Protocol::~M52Protocol() = default;

int M52Protocol::type() const
{
    return DeviceType::M52;
}

std::span<const MessageHandlerRow> M52Protocol::messageHandlers()
{
    return detail::kM52Handlers;
}

void M52Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    Protocol::bind(handle, nullptr);
    registerMessageHandlers(handle, messageHandlers());
}

bool M52Protocol::receiveData(QVariant& data)
{
    return dispatchMessage(*this, data, detail::kM52Dispatch);
}

// ---------------------------------------------------------------------------
// Command methods: each sends with the reply wait and is true on result 0.

using namespace spectrometer;

#define M52_EXEC_METHOD(method, function) \
    bool M52Protocol::method() { return exec(handle(), function); }
M52_EXEC_METHOD(restart, m52_restart)
M52_EXEC_METHOD(exec8210, m52_exec_8210)
M52_EXEC_METHOD(exec8220, m52_exec_8220)
M52_EXEC_METHOD(exec8221, m52_exec_8221)
M52_EXEC_METHOD(exec8304, m52_exec_8304)
M52_EXEC_METHOD(exec8305, m52_exec_8305)
M52_EXEC_METHOD(exec8306, m52_exec_8306)
M52_EXEC_METHOD(exec8308, m52_exec_8308)
M52_EXEC_METHOD(exec8309, m52_exec_8309)
M52_EXEC_METHOD(exec8310, m52_exec_8310)
M52_EXEC_METHOD(exec8313, m52_exec_8313)
M52_EXEC_METHOD(exec8314, m52_exec_8314)
M52_EXEC_METHOD(exec8326, m52_exec_8326)
M52_EXEC_METHOD(exec8331, m52_exec_8331)
M52_EXEC_METHOD(exec8333, m52_exec_8333)
M52_EXEC_METHOD(exec8361, m52_exec_8361)
M52_EXEC_METHOD(exec8400, m52_exec_8400)
M52_EXEC_METHOD(exec8401, m52_exec_8401)
M52_EXEC_METHOD(exec8431, m52_exec_8431)
M52_EXEC_METHOD(exec8450, m52_exec_8450)
M52_EXEC_METHOD(exec8455, m52_exec_8455)
M52_EXEC_METHOD(exec8456, m52_exec_8456)
M52_EXEC_METHOD(exec8470, m52_exec_8470)
M52_EXEC_METHOD(exec8520, m52_exec_8520)
M52_EXEC_METHOD(exec8566, m52_exec_8566)
M52_EXEC_METHOD(exec8567, m52_exec_8567)
M52_EXEC_METHOD(exec8570, m52_exec_8570)
M52_EXEC_METHOD(exec8571, m52_exec_8571)
#undef M52_EXEC_METHOD

bool M52Protocol::exec8225(quint32* status)
{
    return accepted(m52_exec_8225(handle(), status, kWait));
}

#define M52_U32_METHOD(method, function) \
    bool M52Protocol::method(int value) { return writeU32(handle(), function, value); }
M52_U32_METHOD(sendKey, m52_send_key)
M52_U32_METHOD(setDataRecording, m52_set_recording)
M52_U32_METHOD(write8031, m52_write_8031)
M52_U32_METHOD(write8205, m52_write_8205)
M52_U32_METHOD(write8215, m52_write_8215)
M52_U32_METHOD(write8307, m52_write_8307)
M52_U32_METHOD(write8325, m52_write_8325)
M52_U32_METHOD(write8332, m52_write_8332)
M52_U32_METHOD(write8360, m52_write_8360)
M52_U32_METHOD(write8370, m52_write_8370)
M52_U32_METHOD(write8428, m52_write_8428)
M52_U32_METHOD(write8460, m52_write_8460)
M52_U32_METHOD(write8540, m52_write_8540)
M52_U32_METHOD(write8545, m52_write_8545)
#undef M52_U32_METHOD

#define M52_READ_METHOD(method, function) \
    bool M52Protocol::method(void* buffer) { return read(handle(), function, buffer); }
M52_READ_METHOD(getDateTime, m52_get_date_time)
M52_READ_METHOD(readParams, m52_read_params)
M52_READ_METHOD(readStatus, m52_read_status)
M52_READ_METHOD(read8001, m52_read_8001)
M52_READ_METHOD(read8204, m52_read_8204)
M52_READ_METHOD(read8319, m52_read_8319)
M52_READ_METHOD(read8330, m52_read_8330)
M52_READ_METHOD(read8421, m52_read_8421)
M52_READ_METHOD(read8424, m52_read_8424)
M52_READ_METHOD(read8572, m52_read_8572)
M52_READ_METHOD(read8574, m52_read_8574)
#undef M52_READ_METHOD

bool M52Protocol::read8345(void* buffer, quint32* status)
{
    return accepted(m52_read_8345(handle(), buffer, status, kWait));
}

#define M52_RECORD_METHOD(method, function) \
    bool M52Protocol::method(const void* record) { return write(handle(), function, record); }
M52_RECORD_METHOD(setDateTime, m52_set_date_time)
M52_RECORD_METHOD(writeParams, m52_write_params)
M52_RECORD_METHOD(write8429, m52_write_8429)
M52_RECORD_METHOD(write8481, m52_write_8481)
M52_RECORD_METHOD(write8550, m52_write_8550)
M52_RECORD_METHOD(write8561, m52_write_8561)
M52_RECORD_METHOD(write8580, m52_write_8580)
#undef M52_RECORD_METHOD

bool M52Protocol::write8349(const void* record, quint32* status)
{
    return accepted(m52_write_8349(handle(), record, status, kWait));
}

#define M52_QUERY_U32_METHOD(method, function)        \
    bool M52Protocol::method(int value, void* buffer) \
    {                                                  \
        return queryU32(handle(), function, value, buffer); \
    }
M52_QUERY_U32_METHOD(query8321, m52_query_8321)
M52_QUERY_U32_METHOD(query8334, m52_query_8334)
M52_QUERY_U32_METHOD(query8530, m52_query_8530)
M52_QUERY_U32_METHOD(query8560, m52_query_8560)
#undef M52_QUERY_U32_METHOD

// The one query whose value comes second.
bool M52Protocol::query8480(void* buffer, int index)
{
    return queryU32(handle(), m52_query_8480, index, buffer);
}

bool M52Protocol::write8011(const QString& text)
{
    return writeText<8>(handle(), m52_write_8011, text);
}

bool M52Protocol::write8432(const QString& text)
{
    return writeText<255>(handle(), m52_write_8432, text);
}

bool M52Protocol::write8510(const QString& text)
{
    return writeText<255>(handle(), m52_write_8510, text);
}

bool M52Protocol::query8425(const QString& text, void* buffer)
{
    return queryText<255>(handle(), m52_query_8425, text, buffer);
}

bool M52Protocol::query8426(const QString& text, void* buffer)
{
    return queryText<255>(handle(), m52_query_8426, text, buffer);
}

bool M52Protocol::query8346(const QString& text, void* buffer, quint32* status)
{
    return accepted(m52_query_8346(handle(), textRequest<16>(text).bytes, buffer, status, kWait));
}

// --- Layouts of their own ---

bool M52Protocol::write8315(int a, int b)
{
    return write(handle(), m52_write_8315, twoU32(a, b));
}

bool M52Protocol::write8420(int a, int b)
{
    return write(handle(), m52_write_8420, twoU32(a, b));
}

bool M52Protocol::write8018(int first, int second)
{
    return write(handle(), m52_write_8018, twoU16(first, second));
}

bool M52Protocol::write8312(int a, int b, int c, int d)
{
    return write(handle(), m52_write_8312, request8312(a, b, c, d));
}

bool M52Protocol::setDataMask(int mask)
{
    // u32 mask, then four bytes the device expects as zero
    return write(handle(), m52_set_message_mask, twoU32(mask, 0));
}

bool M52Protocol::read8015(int* mask)
{
    RecordBlock<8> reply;
    const int result = m52_read_8015(handle(), reply.bytes, kWait);
    if (mask)
        *mask = int(wire::readLE<quint32>(reply.bytes));
    return accepted(result);
}

bool M52Protocol::read8017(int* first, int* second)
{
    RecordBlock<4> reply;
    const int result = m52_read_8017(handle(), reply.bytes, kWait);
    twoU16Out(reply.bytes, first, second);
    return accepted(result);
}

bool M52Protocol::write8301(int flags)
{
    return writeU32(handle(), m52_write_8301, int(flagWord8301(flags)));
}

bool M52Protocol::write8427(const QString& text, int value)
{
    return write(handle(), m52_write_8427, request8427(text, value));
}

bool M52Protocol::write8438(const QString& text, int value)
{
    return write(handle(), m52_write_8438, request8438(text, value));
}

bool M52Protocol::write8437(const QString& first, const QString& second)
{
    return write(handle(), m52_write_8437, request8437(first, second));
}

bool M52Protocol::write8435(const QString& t1, const QString& t2, const QString& t3,
                            const QString& t4, const QString& t5)
{
    return write(handle(), m52_write_8435, request8435(t1, t2, t3, t4, t5));
}

bool M52Protocol::write8436(const QString& t1, const QString& t2, const QString& t3,
                            const QString& t4, const QString& t5)
{
    return write(handle(), m52_write_8436, request8436(t1, t2, t3, t4, t5));
}

bool M52Protocol::write8551(float value)
{
    RecordBlock<68> r;
    wire::writeLE<float>(r.bytes, value);
    return accepted(m52_write_8551(handle(), r.bytes, kWait));
}

bool M52Protocol::write8573(int value, const char* name)
{
    RecordBlock<36> r;
    wire::writeLE<quint32>(r.bytes, quint32(value));
    putTextField(r.bytes + 4, 32, name);
    return accepted(m52_write_8573(handle(), r.bytes, kWait));
}

bool M52Protocol::write8320(int value, const QString& text)
{
    return write(handle(), m52_write_8320, request8320(value, text));
}

bool M52Protocol::write8565(int a, int b, int c, quint32* status)
{
    RecordBlock<264> r; // a, c, b in that order on the wire
    wire::writeLE<quint32>(r.bytes, quint32(a));
    wire::writeLE<quint32>(r.bytes + 4, quint32(c));
    wire::writeLE<quint32>(r.bytes + 8, quint32(b));
    return accepted(m52_write_8565(handle(), r.bytes, status, kWait));
}

bool M52Protocol::write8350(const QString& name, int a, int b, quint32* status)
{
    const SpectrumNameKey key{quint16(a), name, quint16(b), 0};
    return accepted(m52_write_8350(handle(), key.bytes, status, kWait));
}

bool M52Protocol::query8353(int a, int b, int c, void* out, quint32* status)
{
    const SpectrumNameKey key{quint16(b), QString(), quint16(a), quint16(c)};
    return accepted(m52_query_8353(handle(), key.bytes, out, status, kWait));
}

bool M52Protocol::write8352(const void* spectrumRecord, const QString& name, int a, int b,
                            quint32* status)
{
    return writeNamedSpectrum(handle(), m52_write_8352, spectrumRecord, name, a, b, status);
}

bool M52Protocol::readFile(int kind, int a1, int a2, int a3, int a4, int a5, int* out1,
                           int* out2, int* out3, void* buffer, int capacity, int* bytesRead)
{
    static constexpr StoredDataCommands commands{.rows = m52_stored_data_rows};
    return readStoredObject(handle(), commands, kind, a1, a2, a3, a4, a5, out1, out2, out3,
                            buffer, capacity, bytesRead);
}

bool M52Protocol::unsupportedCommand()
{
    return false;
}
