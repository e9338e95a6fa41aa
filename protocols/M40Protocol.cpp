#include "protocols/M40Protocol.h"

namespace detail {

constexpr FrameHandler onM40Spect16d = recordCallback<M40_spect16d, DeviceType::M40>;

const MessageHandlerRow kM40Handlers[] = {
    {9000, onM40Spect16d},
};

} // namespace detail

M40Protocol::M40Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M40_spect16d>>("std::tr1::shared_ptr<M40_spect16d>");
}

M40Protocol::~M40Protocol() = default;

std::span<const MessageHandlerRow> M40Protocol::messageHandlers()
{
    return detail::kM40Handlers;
}

void M40Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}
