#include "protocols/M15Protocol.h"

namespace detail {

// The spectrum message 2020: 256 u16 channels from 40 whatever else the
// payload holds; the times are signed on the wire. The device sends no FWHM.
constexpr SpectrumFieldRow kM15SpectrumFields[] = {
    {SpectrumField::SequenceNum, 4, WireType::U32},
    {SpectrumField::LiveTime, 16, WireType::I32},
    {SpectrumField::ClockTime, 20, WireType::I32},
    {SpectrumField::TotalCount, 24, WireType::U32},
};

constexpr SpectrumLayout kM15SpectrumLayout{
    .channelsOffset = 40,
    .channelType = WireType::U16,
    .fields = kM15SpectrumFields,
    .fixedCount = 256,
};

constexpr FrameHandler onM15Spectrum =
    spectrumCallback<DeviceType::M15, &spectrumFromLayout<kM15SpectrumLayout>>;
// The device sends these two unasked; they carry nothing the program uses.
constexpr FrameHandler ignoreM15Message2030 = ignoreCallback<>;
constexpr FrameHandler ignoreM15Message2105 = ignoreCallback<>;

const MessageHandlerRow kM15Handlers[] = {
    {2020, onM15Spectrum},
    {2030, ignoreM15Message2030},
    {2105, ignoreM15Message2105},
};

} // namespace detail

M15Protocol::M15Protocol()
{
    detail::registerPayloadType<std::tr1::shared_ptr<Spectrum>>("std::tr1::shared_ptr<Spectrum>");
}

M15Protocol::~M15Protocol() = default;

std::span<const MessageHandlerRow> M15Protocol::messageHandlers()
{
    return detail::kM15Handlers;
}

void M15Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

namespace detail {
const family::PayloadRow<M15Protocol> kM15Payloads[] = {
    recordRow<&M15Protocol::spectrumData>(),
};
} // namespace detail

bool M15Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M15Protocol>(*this, data, detail::kM15Payloads);
}

QString M15Protocol::read1001()
{
    char reply[8] = {};
    if (!family::call<&m15_read_1001>(handle_, reply))
        return QString();
    return family::replyText(reply, sizeof reply);
}
