#include "protocols/M16Protocol.h"

namespace detail {

// The spectrum message 2020: the device announces the channel count as an
// i16 at 12 (a negative one gives no channels) and sends n u16 channels from
// 22; times and the sequence number are signed on the wire, the FWHM comes
// in hundredths.
constexpr SpectrumFieldRow kM16SpectrumFields[] = {
    {SpectrumField::LiveTime, 0, WireType::I32},
    {SpectrumField::ClockTime, 4, WireType::I32},
    {SpectrumField::TotalCount, 8, WireType::U32},
    {SpectrumField::Fwhm, 14, WireType::I16},
    {SpectrumField::SequenceNum, 20, WireType::I16},
};

constexpr SpectrumLayout kM16SpectrumLayout{
    .countOffset = 12,
    .channelsOffset = 22,
    .channelType = WireType::U16,
    .fields = kM16SpectrumFields,
    .countType = WireType::I16,
};

constexpr FrameHandler onM16Spectrum =
    spectrumCallback<DeviceType::M16, &spectrumFromLayout<kM16SpectrumLayout>>;
constexpr FrameHandler onM16GmNeutTotal = recordCallback<M16_gm_neut_total, DeviceType::M16>;

const MessageHandlerRow kM16Handlers[] = {
    {2020, onM16Spectrum},
    {2031, onM16GmNeutTotal},
};

} // namespace detail

M16Protocol::M16Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<Spectrum>>("std::tr1::shared_ptr<Spectrum>");
    registerPayloadType<std::tr1::shared_ptr<M16_gm_neut_total>>("std::tr1::shared_ptr<M16_gm_neut_total>");
}

M16Protocol::~M16Protocol() = default;

std::span<const MessageHandlerRow> M16Protocol::messageHandlers()
{
    return detail::kM16Handlers;
}

void M16Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}
