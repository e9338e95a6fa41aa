/*
 * Binds the M71 family's one status message to a record callback and turns the controller status
 * it delivers back into the ctrlStatus signal. The constructor registers the payload type that
 * signal carries, bind registers the handler table, and receiveData walks the payload table. Some
 * commands go through locked and hold the recursive command mutex; others call the link library
 * directly without it.
 */
#include "protocols/M71Protocol.h"

namespace detail {

constexpr FrameHandler onM71CtrlStatus = recordCallback<M71_ctrl_status, DeviceType::M71>;

const MessageHandlerRow kM71Handlers[] = {
    {9203, onM71CtrlStatus},
};

const family::PayloadRow<M71Protocol> kM71Payloads[] = {
    recordRow<&M71Protocol::ctrlStatus>(),
};

} // namespace detail

M71Protocol::M71Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M71_ctrl_status>>("std::tr1::shared_ptr<M71_ctrl_status>");
}

M71Protocol::~M71Protocol() = default;

std::span<const MessageHandlerRow> M71Protocol::messageHandlers()
{
    return detail::kM71Handlers;
}

void M71Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

bool M71Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M71Protocol>(*this, data, detail::kM71Payloads);
}

bool M71Protocol::readStatus(M71_ctrl_status* status, bool wait)
{
    M71_ctrl_status record;
    bool ok;
    {
        std::lock_guard<QRecursiveMutex> lock(mutex_);
        // With wait false the library gets no buffer and wait flag 0, so record stays as
        // constructed and only the send is reported.
        ok = m71_read_status(handle_, wait ? record.bytes : nullptr, wait ? 1 : 0) == 0;
    }
    // The copy happens after the lock is released, whether or not the command succeeded.
    if (status)
        *status = record;
    return ok;
}

bool M71Protocol::read8100(int addr, quint32& value) const
{
    unsigned char reply[4] = {};
    // addr is cut to 16 bits, so 70000 travels as 4464; the four reply bytes are read
    // little-endian.
    const bool ok = locked<&m71_read_8100>(int(quint16(addr)), reply);
    value = ok ? wire::readLE<quint32>(reply) : 0;
    return ok;
}

QString M71Protocol::read8001(int addr)
{
    char text[9] = {};
    return family::call<&m71_read_8001>(handle_, int(quint16(addr)), text) ? family::replyText(text, 8)
                                                                           : QString();
}

QString M71Protocol::readIdent(int addr)
{
    char text[9] = {};
    return family::call<&m71_read_ident>(handle_, int(quint16(addr)), text) ? family::replyText(text, 8)
                                                                            : QString();
}
