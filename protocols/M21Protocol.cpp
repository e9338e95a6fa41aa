#include "protocols/M21Protocol.h"

namespace detail {

constexpr FrameHandler onM21LiveMeasData = recordCallback<M21_live_meas_data, DeviceType::M21>;

const MessageHandlerRow kM21Handlers[] = {
    {9302, onM21LiveMeasData},
};

} // namespace detail

M21Protocol::M21Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M21_live_meas_data>>("std::tr1::shared_ptr<M21_live_meas_data>");
}

M21Protocol::~M21Protocol() = default;

std::span<const MessageHandlerRow> M21Protocol::messageHandlers()
{
    return detail::kM21Handlers;
}

void M21Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}
