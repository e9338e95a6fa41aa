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
