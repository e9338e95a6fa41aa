#include "protocols/M20Protocol.h"

namespace detail {

constexpr FrameHandler onM20LiveMeasData = recordCallback<M20_live_meas_data, DeviceType::M20>;

const MessageHandlerRow kM20Handlers[] = {
    {9302, onM20LiveMeasData},
};

} // namespace detail

M20Protocol::M20Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M20_live_meas_data>>("std::tr1::shared_ptr<M20_live_meas_data>");
}

M20Protocol::~M20Protocol() = default;

std::span<const MessageHandlerRow> M20Protocol::messageHandlers()
{
    return detail::kM20Handlers;
}

void M20Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}
