/*
 * Registers the spectrum payload type and gives bind one handler, message 8601, which posts whole
 * M24_mca_spect records. On the GUI thread, receiveData matches each posted payload against the
 * kM24Payloads table and emits spectrumData for a spectrum record.
 */
#include "protocols/M24Protocol.h"

namespace detail {

constexpr FrameHandler onM24McaSpect = recordCallback<M24_mca_spect, DeviceType::M24>;

const MessageHandlerRow kM24Handlers[] = {
    {8601, onM24McaSpect},
};

} // namespace detail

M24Protocol::M24Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M24_mca_spect>>("std::tr1::shared_ptr<M24_mca_spect>");
}

M24Protocol::~M24Protocol() = default;

std::span<const MessageHandlerRow> M24Protocol::messageHandlers()
{
    return detail::kM24Handlers;
}

void M24Protocol::bind(int handle, QThread* workerThread)
{
    // Nothing of this family runs on a worker thread, so the thread goes unused.
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

namespace detail {
const family::PayloadRow<M24Protocol> kM24Payloads[] = {
    recordRow<&M24Protocol::spectrumData>(),
};
} // namespace detail

bool M24Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M24Protocol>(*this, data, detail::kM24Payloads);
}
