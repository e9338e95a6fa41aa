#include "protocols/M38Protocol.h"

namespace detail {

// The double spectrum message 9000: one header for both spectra, 1024 u16
// channels from 36 and 256 from 3036. The FWHM comes as a float. The device
// reports garbage in the last channel of each, so it is cleared.
constexpr SpectrumFieldRow kM38SpectrumFields[] = {
    {SpectrumField::SequenceNum, 0, WireType::U32},
    {SpectrumField::Fwhm, 4, WireType::F32},
    {SpectrumField::ClockTime, 8, WireType::U32},
    {SpectrumField::LiveTime, 12, WireType::U32},
    {SpectrumField::TotalCount, 28, WireType::U32},
};

constexpr SpectrumLayout m38Layout(std::size_t channelsOffset, std::size_t channels)
{
    return SpectrumLayout{
        .fixedType = 1,
        .channelsOffset = channelsOffset,
        .channelType = WireType::U16,
        .fwhmDivisor = 1.0f,
        .fields = kM38SpectrumFields,
        .zeroLastChannel = true,
        .fixedCount = channels,
    };
}

constexpr SpectrumLayout kM38Spectrum1024 = m38Layout(36, 1024);
constexpr SpectrumLayout kM38Spectrum256 = m38Layout(3036, 256);

// The 1024-channel spectrum is posted first.
constexpr FrameHandler onM38Spectra =
    spectrumCallback<DeviceType::M38, &spectrumFromLayout<kM38Spectrum1024>,
                     &spectrumFromLayout<kM38Spectrum256>>;
// The device sends it unasked; it carries nothing the program uses.
constexpr FrameHandler ignoreM38Message9001 = ignoreCallback<>;

const MessageHandlerRow kM38Handlers[] = {
    {9000, onM38Spectra},
    {9001, ignoreM38Message9001},
};

} // namespace detail

M38Protocol::M38Protocol()
{
    detail::registerPayloadType<std::tr1::shared_ptr<Spectrum>>("std::tr1::shared_ptr<Spectrum>");
}

M38Protocol::~M38Protocol() = default;

std::span<const MessageHandlerRow> M38Protocol::messageHandlers()
{
    return detail::kM38Handlers;
}

void M38Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

bool M38Protocol::receiveData(QVariant& data)
{
    using Ptr = std::tr1::shared_ptr<Spectrum>;
    if (data.metaType() != QMetaType::fromType<Ptr>())
        return false;
    const Ptr spectrum = data.value<Ptr>();
    if (!spectrum || spectrum->spectrumType() != 1)
        return true;
    if (spectrum->channels() == 1024)
        emit spectrumData(spectrum);
    else if (spectrum->channels() == 256)
        emit spectrumData256(spectrum);
    return true;
}

bool M38Protocol::computeGainCorrection(float a, float b, float c, float* coarseGain,
                                        float* fineGain, int* changed)
{
    if (a == 0.0f || b == 0.0f)
        return false;
    return m38_compute_gain_correction(a, b, c, coarseGain, fineGain, changed) == 0;
}
