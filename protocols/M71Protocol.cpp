#include "protocols/M71Protocol.h"

namespace detail {

constexpr FrameHandler onM71CtrlStatus = recordCallback<M71_ctrl_status, DeviceType::M71>;

const MessageHandlerRow kM71Handlers[] = {
    {9203, onM71CtrlStatus},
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
