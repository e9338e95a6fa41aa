#include "protocols/M36Protocol.h"

#include <memory>

#include "devlink/families/m36.h"
#include "protocols/M36Family.h"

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

using M36Handlers = M36FamilyHandlers<M36Protocol, DeviceType::M36,
                                      &spectrumFromLayout<kM36SpectrumLayout>>;

} // namespace detail

// ---------------------------------------------------------------------------

M36Protocol::M36Protocol()
{
    M36_FAMILY_REGISTER_TYPES(M36)
}

M36Protocol::~M36Protocol() = default;

int M36Protocol::type() const
{
    return DeviceType::M36;
}

std::span<const MessageHandlerRow> M36Protocol::messageHandlers()
{
    return detail::M36Handlers::rows();
}

void M36Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    Protocol::bind(handle, nullptr);
    registerMessageHandlers(handle, messageHandlers());
}

bool M36Protocol::receiveData(QVariant& data)
{
    return dispatchMessage(*this, data, detail::M36FamilyDispatch<M36Protocol>::table);
}

int M36Protocol::commandHandle() const
{
    return handle();
}

// ---------------------------------------------------------------------------
// Command methods: each sends with the reply wait and is true on result 0. An M56 device
// takes the same frames, so these serve M56Protocol as well.

M36Commands::~M36Commands() = default;

namespace {

constexpr int kWait = 1;

bool ok(int result)
{
    return result == 0;
}

// A request of N bytes built field after field from byte 0; every byte no field sets is
// zero. A field that would not fit is left out (the sizes below are fixed, so this never
// happens in practice, and it can never write past the request).
template <std::size_t N>
struct Fields : RecordBlock<N> {
    std::size_t at = 0;

    template <wire::WireValue T>
    Fields& value(T v)
    {
        if (N - at >= sizeof(T))
            wire::writeLE<T>(this->bytes + at, v);
        at += sizeof(T);
        return *this;
    }
    Fields& u16(int v) { return value(quint16(v)); } // cut to the low 16 bits
    Fields& u32(int v) { return value(quint32(v)); }
    Fields& text(std::size_t size, const QString& t)
    {
        if (at <= N && N - at >= size)
            putTextField(this->bytes + at, size, t);
        at += size;
        return *this;
    }
    Fields& zeros(std::size_t n)
    {
        at += n;
        return *this;
    }
};

using Fields4 = Fields<4>;
using Text255 = Fields<255>;

} // namespace

bool M36Commands::restart() { return ok(m36_restart(commandHandle(), kWait)); }
bool M36Commands::exec8210() { return ok(m36_exec_8210(commandHandle(), kWait)); }
bool M36Commands::exec8220() { return ok(m36_exec_8220(commandHandle(), kWait)); }
bool M36Commands::exec8221() { return ok(m36_exec_8221(commandHandle(), kWait)); }
bool M36Commands::exec8304() { return ok(m36_exec_8304(commandHandle(), kWait)); }
bool M36Commands::exec8305() { return ok(m36_exec_8305(commandHandle(), kWait)); }
bool M36Commands::exec8306() { return ok(m36_exec_8306(commandHandle(), kWait)); }
bool M36Commands::exec8308() { return ok(m36_exec_8308(commandHandle(), kWait)); }
bool M36Commands::exec8310() { return ok(m36_exec_8310(commandHandle(), kWait)); }
bool M36Commands::exec8313() { return ok(m36_exec_8313(commandHandle(), kWait)); }
bool M36Commands::exec8314() { return ok(m36_exec_8314(commandHandle(), kWait)); }
bool M36Commands::exec8326() { return ok(m36_exec_8326(commandHandle(), kWait)); }
bool M36Commands::exec8361() { return ok(m36_exec_8361(commandHandle(), kWait)); }
bool M36Commands::exec8400() { return ok(m36_exec_8400(commandHandle(), kWait)); }
bool M36Commands::exec8431() { return ok(m36_exec_8431(commandHandle(), kWait)); }
bool M36Commands::exec8450() { return ok(m36_exec_8450(commandHandle(), kWait)); }
bool M36Commands::exec8455() { return ok(m36_exec_8455(commandHandle(), kWait)); }
bool M36Commands::exec8456() { return ok(m36_exec_8456(commandHandle(), kWait)); }
bool M36Commands::exec8470() { return ok(m36_exec_8470(commandHandle(), kWait)); }
bool M36Commands::exec8520() { return ok(m36_exec_8520(commandHandle(), kWait)); }

bool M36Commands::setDataRecording(int on)
{
    return ok(m36_set_recording(commandHandle(), Fields4().u32(on).bytes, kWait));
}
bool M36Commands::write8211(int v) { return ok(m36_write_8211(commandHandle(), Fields4().u32(v).bytes, kWait)); }
bool M36Commands::write8307(int v) { return ok(m36_write_8307(commandHandle(), Fields4().u32(v).bytes, kWait)); }
bool M36Commands::write8309(int v) { return ok(m36_write_8309(commandHandle(), Fields4().u32(v).bytes, kWait)); }
bool M36Commands::write8325(int v) { return ok(m36_write_8325(commandHandle(), Fields4().u32(v).bytes, kWait)); }
bool M36Commands::write8360(int v) { return ok(m36_write_8360(commandHandle(), Fields4().u32(v).bytes, kWait)); }
bool M36Commands::write8370(int v) { return ok(m36_write_8370(commandHandle(), Fields4().u32(v).bytes, kWait)); }
bool M36Commands::write8428(int v) { return ok(m36_write_8428(commandHandle(), Fields4().u32(v).bytes, kWait)); }
bool M36Commands::write8460(int v) { return ok(m36_write_8460(commandHandle(), Fields4().u32(v).bytes, kWait)); }
bool M36Commands::write8540(int v) { return ok(m36_write_8540(commandHandle(), Fields4().u32(v).bytes, kWait)); }

bool M36Commands::getDateTime(void* b) { return ok(m36_get_date_time(commandHandle(), b, kWait)); }
bool M36Commands::readParams(void* b) { return ok(m36_read_params(commandHandle(), b, kWait)); }
bool M36Commands::readStatus(void* b) { return ok(m36_read_status(commandHandle(), b, kWait)); }
bool M36Commands::read8001(void* b) { return ok(m36_read_8001(commandHandle(), b, kWait)); }
bool M36Commands::read8319(void* b) { return ok(m36_read_8319(commandHandle(), b, kWait)); }
bool M36Commands::read8423(void* b) { return ok(m36_read_8423(commandHandle(), b, kWait)); }
bool M36Commands::read8424(void* b) { return ok(m36_read_8424(commandHandle(), b, kWait)); }
bool M36Commands::read8345(void* buffer, quint32* status)
{
    return ok(m36_read_8345(commandHandle(), buffer, status, kWait));
}

bool M36Commands::setDateTime(const void* r) { return ok(m36_set_date_time(commandHandle(), r, kWait)); }
bool M36Commands::writeParams(const void* r) { return ok(m36_write_params(commandHandle(), r, kWait)); }
bool M36Commands::write8481(const void* r) { return ok(m36_write_8481(commandHandle(), r, kWait)); }
bool M36Commands::write8560(const void* r) { return ok(m36_write_8560(commandHandle(), r, kWait)); }
bool M36Commands::write8349(const void* record, quint32* status)
{
    return ok(m36_write_8349(commandHandle(), record, status, kWait));
}

bool M36Commands::query8321(int value, void* buffer)
{
    return ok(m36_query_8321(commandHandle(), Fields4().u32(value).bytes, buffer, kWait));
}
bool M36Commands::query8530(int value, void* buffer)
{
    return ok(m36_query_8530(commandHandle(), Fields4().u32(value).bytes, buffer, kWait));
}
// The one query whose value comes second.
bool M36Commands::query8480(void* buffer, int index)
{
    return ok(m36_query_8480(commandHandle(), Fields4().u32(index).bytes, buffer, kWait));
}

bool M36Commands::write8429(const QString& t) { return ok(m36_write_8429(commandHandle(), Text255().text(255, t).bytes, kWait)); }
bool M36Commands::write8432(const QString& t) { return ok(m36_write_8432(commandHandle(), Text255().text(255, t).bytes, kWait)); }
bool M36Commands::write8510(const QString& t) { return ok(m36_write_8510(commandHandle(), Text255().text(255, t).bytes, kWait)); }
bool M36Commands::query8425(const QString& text, void* buffer)
{
    return ok(m36_query_8425(commandHandle(), Text255().text(255, text).bytes, buffer, kWait));
}
bool M36Commands::query8426(const QString& text, void* buffer)
{
    return ok(m36_query_8426(commandHandle(), Text255().text(255, text).bytes, buffer, kWait));
}
bool M36Commands::query8346(const QString& text, void* buffer, quint32* status)
{
    return ok(m36_query_8346(commandHandle(), Fields<16>().text(16, text).bytes, buffer, status,
                             kWait));
}

// --- Layouts of their own ---

bool M36Commands::setDataMask(int mask)
{
    // u32 mask, then four bytes the device expects as zero.
    return ok(m36_set_message_mask(commandHandle(), Fields<8>().u32(mask).bytes, kWait));
}

bool M36Commands::read8015(int* value)
{
    RecordBlock<8> reply; // zero: a missing reply reads as 0
    const int result = m36_read_8015(commandHandle(), reply.bytes, kWait);
    if (value)
        *value = int(wire::readLE<quint32>(reply.bytes));
    return ok(result);
}

bool M36Commands::write8312(int a, int b, int c, int d)
{
    return ok(m36_write_8312(commandHandle(), Fields<12>().u32(a).u32(b).u16(c).u16(d).bytes,
                             kWait));
}

bool M36Commands::write8420(int a, int b)
{
    return ok(m36_write_8420(commandHandle(), Fields<8>().u32(a).u32(b).bytes, kWait));
}

bool M36Commands::write8570(int value)
{
    return ok(m36_write_8570(commandHandle(), Fields<66>().u16(value).bytes, kWait));
}

bool M36Commands::write8427(const QString& text, int value)
{
    return ok(m36_write_8427(commandHandle(), Fields<257>().u16(value).text(255, text).bytes,
                             kWait));
}

bool M36Commands::write8438(const QString& text, int value)
{
    return ok(m36_write_8438(commandHandle(), Fields<66>().text(64, text).u16(value).bytes,
                             kWait));
}

bool M36Commands::write8437(const QString& first, const QString& second)
{
    // The second text comes first on the wire.
    return ok(m36_write_8437(commandHandle(), Fields<52>().text(20, second).text(32, first).bytes,
                             kWait));
}

bool M36Commands::write8435(const QString& t1, const QString& t2, const QString& t3,
                            const QString& t4, const QString& t5)
{
    Fields<140> r;
    r.text(64, t1).text(16, t2).text(20, t3).text(20, t4).text(20, t5);
    return ok(m36_write_8435(commandHandle(), r.bytes, kWait));
}

bool M36Commands::write8436(const QString& t1, const QString& t2, const QString& t3,
                            const QString& t4, const QString& t5)
{
    Fields<232> r; // five texts, then 16 zero bytes
    r.text(64, t1).text(16, t2).text(64, t3).text(8, t4).text(64, t5);
    return ok(m36_write_8436(commandHandle(), r.bytes, kWait));
}

bool M36Commands::write8320(int value, const QString& text)
{
    Fields<284> r;
    r.zeros(4).value(qint32(-1)).u32(value).zeros(16).text(256, text);
    return ok(m36_write_8320(commandHandle(), r.bytes, kWait));
}

bool M36Commands::write8350(const QString& name, int value, quint32* status)
{
    return ok(m36_write_8350(commandHandle(), Fields<22>().u16(value).text(16, name).bytes,
                             status, kWait));
}

bool M36Commands::query8353(const QString& name, int a, int b, void* buffer, quint32* status)
{
    Fields<22> r;
    r.u16(a).text(16, name).zeros(2).u16(b);
    return ok(m36_query_8353(commandHandle(), r.bytes, buffer, status, kWait));
}

bool M36Commands::write8352(const void* spectrumRecord, const QString& name, int a, int b,
                            quint32* status)
{
    // Room for 1024 channels: a longer record is refused, never stored cut.
    std::unique_ptr<NamedSpectrum> request(new NamedSpectrum);
    if (!request->fill(spectrumRecord, name, a, b))
        return false;
    return ok(m36_write_8352(commandHandle(), request->bytes, status, kWait));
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
