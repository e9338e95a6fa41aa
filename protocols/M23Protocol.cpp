#include "protocols/M23Protocol.h"

namespace detail {

constexpr FrameHandler onM23StatusInfo = valueCallback<M23_status_info, DeviceType::M23>;

const MessageHandlerRow kM23Handlers[] = {
    {9405, onM23StatusInfo},
};

} // namespace detail

M23Protocol::M23Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<M23_status_info>("M23_status_info");
}

M23Protocol::~M23Protocol() = default;

std::span<const MessageHandlerRow> M23Protocol::messageHandlers()
{
    return detail::kM23Handlers;
}

void M23Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}
