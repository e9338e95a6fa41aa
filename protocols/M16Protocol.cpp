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

namespace detail {
const family::PayloadRow<M16Protocol> kM16Payloads[] = {
    recordRow<&M16Protocol::spectrumData>(),
    recordRow<&M16Protocol::gmNeutData>(),
};
// The power of the high voltage in the detector's gain.
constexpr float kM16GainExponent = 0.1276f;
} // namespace detail

bool M16Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M16Protocol>(*this, data, detail::kM16Payloads);
}

bool M16Protocol::write1019(int value)
{
    if (!exec1026())
        return false;
    return family::call<&m16_write_1019>(handle_, value);
}

bool M16Protocol::computeGainCorrection(float a, float b, float c, float d, int e, int f, int g,
                                        int* highVoltage, int* offset, quint32* fineGain,
                                        int* changed)
{
    static_assert(sizeof(quint32) == sizeof(int));
    return m16_compute_gain_correction(handle_, a, b, c, d, e, f, g, detail::kM16GainExponent,
                                       highVoltage, offset, reinterpret_cast<int*>(fineGain),
                                       changed) == 0;
}

QString M16Protocol::readIdent()
{
    char reply[8] = {};
    if (!family::call<&m16_read_ident>(handle_, reply))
        return QString();
    return family::replyText(reply, sizeof reply);
}
