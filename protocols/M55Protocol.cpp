#include "protocols/M55Protocol.h"

// The family's message handlers.
constexpr FrameHandler onM55Status = recordCallback<M55_status_t, DeviceType::M55>;

namespace detail {

const MessageHandlerRow kM55Handlers[] = {
    {9001, ::onM55Status},
};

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
