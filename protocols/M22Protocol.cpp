#include "protocols/M22Protocol.h"

namespace detail {

// The spectrum is read through the record, so a short message gives the
// record's zeros, never bytes of an earlier frame. The device keeps no times,
// sequence number or FWHM in it; its three totals go to the M22Spectrum.
static std::tr1::shared_ptr<Spectrum> m22Spectrum(const unsigned char* payload, int length)
{
    M22_mca_spect record;
    record.assign(payload, length > 0 ? std::size_t(length) : 0);
    DataType channels(M22_mca_spect::channelCount);
    for (int i = 0; i < M22_mca_spect::channelCount; ++i)
        channels[i] = record.channel(i);
    return std::tr1::shared_ptr<Spectrum>(
        new M22Spectrum(channels, 0, 0, 0, 0, record.total1(), record.total2(), record.adc_num()));
}

constexpr FrameHandler onM22Spectrum = spectrumCallback<DeviceType::M22, m22Spectrum>;

const MessageHandlerRow kM22Handlers[] = {
    {8350, onM22Spectrum},
};

} // namespace detail

M22Protocol::M22Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M22_mca_spect>>("std::tr1::shared_ptr<M22_mca_spect>");
    registerPayloadType<std::tr1::shared_ptr<Spectrum>>("std::tr1::shared_ptr<Spectrum>");
}

M22Protocol::~M22Protocol() = default;

std::span<const MessageHandlerRow> M22Protocol::messageHandlers()
{
    return detail::kM22Handlers;
}

void M22Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

namespace detail {
const family::PayloadRow<M22Protocol> kM22Payloads[] = {
    recordRow<&M22Protocol::spectrumData>(),
};
} // namespace detail

bool M22Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M22Protocol>(*this, data, detail::kM22Payloads);
}
