#include "protocols/M58Protocol.h"

namespace detail {

constexpr FrameHandler onM58Status = recordCallback<M58_status, DeviceType::M58>;
constexpr FrameHandler onM58Spectra = recordCallback<M58_spectra, DeviceType::M58>;
constexpr FrameHandler onM58Spectrum = recordCallback<M58_spectrum, DeviceType::M58>;
constexpr FrameHandler onM58IdentifyResults = recordCallback<M58_identify_results, DeviceType::M58>;

const MessageHandlerRow kM58Handlers[] = {
    {10001, onM58Status},
    {10005, onM58Spectra},
    {10002, onM58Spectrum},
    {10009, onM58IdentifyResults},
};

} // namespace detail

M58Protocol::M58Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M58_status>>("std::tr1::shared_ptr<M58_status>");
    registerPayloadType<std::tr1::shared_ptr<M58_spectra>>("std::tr1::shared_ptr<M58_spectra>");
    registerPayloadType<std::tr1::shared_ptr<M58_spectrum>>("std::tr1::shared_ptr<M58_spectrum>");
    registerPayloadType<std::tr1::shared_ptr<M58_identify_results>>("std::tr1::shared_ptr<M58_identify_results>");
}

M58Protocol::~M58Protocol() = default;

std::span<const MessageHandlerRow> M58Protocol::messageHandlers()
{
    return detail::kM58Handlers;
}

void M58Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}
