/*
 * Drives M60 devices. kM60Handlers routes four message ids to callbacks that post whole records.
 * receiveData matches a posted record to one of four signals through kM60Payloads, so the two
 * tables need not share an order. The reads here go through unit, which narrows the unit address
 * to 16 bits.
 */
#include "protocols/M60Protocol.h"

namespace detail {

constexpr FrameHandler onM60SpectEvent = recordCallback<M60_spect_event, DeviceType::M60>;
constexpr FrameHandler onM60StatusDsp = recordCallback<M60_status_dsp, DeviceType::M60>;
constexpr FrameHandler onM60StatusMb = recordCallback<M60_status_mb, DeviceType::M60>;
constexpr FrameHandler onM60StatusSteppers = recordCallback<M60_status_steppers, DeviceType::M60>;

const MessageHandlerRow kM60Handlers[] = {
    {9010, onM60SpectEvent},
    {9012, onM60StatusDsp},
    {9013, onM60StatusMb},
    {9014, onM60StatusSteppers},
};

const family::PayloadRow<M60Protocol> kM60Payloads[] = {
    recordRow<&M60Protocol::statusDspData>(),
    recordRow<&M60Protocol::statusMbData>(),
    recordRow<&M60Protocol::spectraData>(),
    recordRow<&M60Protocol::statusSteppersData>(),
};

} // namespace detail

M60Protocol::M60Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M60_status_dsp>>("std::tr1::shared_ptr<M60_status_dsp>");
    registerPayloadType<std::tr1::shared_ptr<M60_status_mb>>("std::tr1::shared_ptr<M60_status_mb>");
    registerPayloadType<std::tr1::shared_ptr<M60_spect_event>>("std::tr1::shared_ptr<M60_spect_event>");
    registerPayloadType<std::tr1::shared_ptr<M60_status_steppers>>("std::tr1::shared_ptr<M60_status_steppers>");
}

M60Protocol::~M60Protocol() = default;

std::span<const MessageHandlerRow> M60Protocol::messageHandlers()
{
    return detail::kM60Handlers;
}

void M60Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

bool M60Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M60Protocol>(*this, data, detail::kM60Payloads);
}

QString M60Protocol::read8001(int addr)
{
    // Nine zeroed bytes keep a closing zero after the eight the device can fill. replyText reads
    // at most 8, and a failed command yields an empty QString.
    char text[9] = {};
    return unit<&m60_read_8001>(addr, text) ? family::replyText(text, 8) : QString();
}

QString M60Protocol::readIdent(int addr)
{
    char text[9] = {};
    return unit<&m60_read_ident>(addr, text) ? family::replyText(text, 8) : QString();
}

bool M60Protocol::read8100(int addr, quint32& value) const
{
    unsigned char reply[4] = {};
    const bool ok = unit<&m60_read_8100>(addr, reply);
    // Decoded little-endian, so reply bytes 01 00 00 00 give 1. On failure value is set to 0
    // rather than left as it was.
    value = ok ? wire::readLE<quint32>(reply) : 0;
    return ok;
}
