/*
 * Drives M55 devices. The handler table sends message 9001 to a callback that posts M55_status_t
 * records. receiveData turns a posted record back into a statusChanged emission through
 * kM55Payloads. Commands call m55_* functions with handle_ while holding mutex_. The constructor
 * registers the payload type under the text the signal uses.
 */
#include "protocols/M55Protocol.h"

// The family's message handlers.
constexpr FrameHandler onM55Status = recordCallback<M55_status_t, DeviceType::M55>;

namespace detail {

const MessageHandlerRow kM55Handlers[] = {
    {9001, ::onM55Status},
};

const family::PayloadRow<M55Protocol> kM55Payloads[] = {
    recordRow<&M55Protocol::statusChanged>(),
};

// The request of 8311: the mode, three values of mode 0, two of mode 1 (in
// the device's order, second first), the caller's identifier.
struct M55Query8311 : RecordBlock<28> {
    // Fills the 28-byte block by offset: mode as u16 at 0, v0 to v4 as floats at 4, 8, 12, 16 and
    // 20, and id as u16 at 24. These calls write nothing at bytes 2-3 or 26-27.
    M55Query8311(quint16 mode, quint16 id, float v0, float v1, float v2, float v3, float v4)
    {
        set<quint16, 0>(mode);
        set<float, 4>(v0);
        set<float, 8>(v1);
        set<float, 12>(v2);
        set<float, 16>(v3);
        set<float, 20>(v4);
        set<quint16, 24>(id);
    }
};
SONDREX_RECORD_SIZE(M55Query8311, 28);

} // namespace detail

M55Protocol::M55Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M55_status_t>>("std::tr1::shared_ptr<M55_status_t>");
}

M55Protocol::~M55Protocol() = default;

std::span<const MessageHandlerRow> M55Protocol::messageHandlers()
{
    return detail::kM55Handlers;
}

void M55Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

bool M55Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M55Protocol>(*this, data, detail::kM55Payloads);
}

bool M55Protocol::query8311(quint16 mode, quint16 id, float v0, float v1, float v2, float v3,
                            float v4, void* reply)
{
    const detail::M55Query8311 request(mode, id, v0, v1, v2, v3, v4);
    // A failed query leaves the caller's block as it was.
    unsigned char answer[56] = {};
    if (!locked<&m55_query_8311>(request.bytes, answer))
        return false;
    if (reply)
        std::memcpy(reply, answer, sizeof answer);
    return true;
}

bool M55Protocol::query8311(quint16 id, float first, float second, void* reply)
{
    // Mode 1 zeroes v0 to v2 and swaps the pair: query8311(7, 1.5f, 2.5f, r) puts 2.5 at byte 16
    // and 1.5 at byte 20.
    return query8311(1, id, 0.0f, 0.0f, 0.0f, second, first, reply);
}

bool M55Protocol::query8311(quint16 id, float first, float second, float third, void* reply)
{
    return query8311(0, id, first, second, third, 0.0f, 0.0f, reply);
}

bool M55Protocol::query8323(int value, int length, void* buffer, int* received)
{
    std::lock_guard<QRecursiveMutex> lock(mutex_);
    // The last argument is 1 with a buffer and 0 without, and only a return of 0 counts as
    // success.
    return m55_query_8323(handle_, value, length, buffer, received, buffer ? 1 : 0) == 0;
}

bool M55Protocol::readStatus(M55_status_t* status, int argument)
{
    M55_status_t record;
    bool ok;
    {
        std::lock_guard<QRecursiveMutex> lock(mutex_);
        ok = argument == 0 ? m55_read_status(handle_, record.bytes, 1) == 0
                           : m55_read_status_arg(handle_, nullptr, argument, 0) == 0;
    }
    // The lock is released before this copy, which runs whether or not the read succeeded.
    if (status)
        *status = record;
    return ok;
}
