#include "protocols/M56Protocol.h"

#include "protocols/M36Family.h"

namespace detail {

// The M36 spectrum message, but the device sends its FWHM as it is (not in hundredths) and
// three floats at byte 32 that the other families leave unread.
constexpr SpectrumFieldRow kM56MoreFields[] = {{SpectrumField::DeviceFloats, 32, WireType::F32}};

const SpectrumLayout kM56SpectrumLayout = m36FamilySpectrumLayout(1.0f, kM56MoreFields);

// Device code of an assay spectrum that only the on-the-fly message uses.
constexpr quint16 kM56OnflyAssayCode = 7;

static std::tr1::shared_ptr<Spectrum> onflySpectrum(const unsigned char* payload, int length)
{
    std::tr1::shared_ptr<Spectrum> spectrum = spectrumFromLayout<kM56SpectrumLayout>(payload, length);
    const std::size_t n = length > 0 ? std::size_t(length) : 0;
    if (spectrum && wire::readLE<quint16>(payload, n, 0) == kM56OnflyAssayCode)
        spectrum->setSpectrumType(3);
    return spectrum;
}

} // namespace detail

template class M36FamilyProtocol<M56Protocol>;

M56Protocol::M56Protocol()
{
    M36_FAMILY_REGISTER_TYPES(M56)
    M36_REGISTER_TYPE(M56_expanded_spectrum_data, M56_expanded_spectrum_data)
}

M56Protocol::~M56Protocol() = default;

std::span<const MessageHandlerRow> M56Protocol::messageHandlers()
{
    using namespace detail;
    return M36FamilyHandlers<M56Protocol, DeviceType::M56, &spectrumFromLayout<kM56SpectrumLayout>,
                             spectrumCallback<DeviceType::M56, onflySpectrum>>::rows();
}
