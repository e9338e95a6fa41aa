#include "device/MessageCallbacks.h"

namespace detail {

namespace {

// Reads `size` little-endian bytes at offset; bytes past the payload read as zero.
quint64 readLittleEndian(const unsigned char* payload, int length, int offset, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i) {
        const int at = offset + i;
        if (at >= 0 && at < length)
            value |= static_cast<quint64>(payload[at]) << (8 * i);
    }
    return value;
}

} // namespace

quint32 payloadU32(const unsigned char* payload, int length, int offset)
{
    return static_cast<quint32>(readLittleEndian(payload, length, offset, 4));
}

quint16 payloadU16(const unsigned char* payload, int length, int offset)
{
    return static_cast<quint16>(readLittleEndian(payload, length, offset, 2));
}

quint64 payloadU64(const unsigned char* payload, int length, int offset)
{
    return readLittleEndian(payload, length, offset, 8);
}

float payloadF32(const unsigned char* payload, int length, int offset)
{
    const quint32 bits = payloadU32(payload, length, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int spectrometerSpectrumType(int code)
{
    // Tested in the order 1, 3, 6, 2, 4, 5; codes 2 and 4 swap meaning
    // between the record and the Spectrum type.
    switch (code) {
    case 1:
        return 1; // live
    case 3:
        return 3; // assay
    case 6:
        return 6; // identification
    case 2:
        return 4; // Cs stabilisation
    case 4:
        return 2; // accumulated
    case 5:
        return 5; // background calibration
    default:
        return 0;
    }
}

std::tr1::shared_ptr<Spectrum> spectrometerSpectrum(const unsigned char* payload, int length)
{
    constexpr int kChannelsOffset = 126;
    // The declared channel count is cut to what the payload holds: a short
    // or lying frame never makes us read past it.
    quint64 n = payloadU32(payload, length, 2);
    const quint64 room = length > kChannelsOffset ? static_cast<quint64>(length - kChannelsOffset) / 4 : 0;
    if (n > room)
        n = room;

    DataType channels(static_cast<qsizetype>(n));
    quint32* out = channels.data();
    for (quint64 i = 0; i < n; ++i)
        out[i] = payloadU32(payload, length, kChannelsOffset + static_cast<int>(4 * i));

    std::tr1::shared_ptr<Spectrum> spectrum(new Spectrum(
        channels, payloadU64(payload, length, 116), payloadU64(payload, length, 108),
        payloadU16(payload, length, 124), payloadU16(payload, length, 8),
        static_cast<float>(payloadU16(payload, length, 6)) / 100.0f));
    spectrum->setSpectrumType(spectrometerSpectrumType(payloadU16(payload, length, 0)));
    spectrum->setDeviceFloat1(payloadF32(payload, length, 28));
    spectrum->setDeviceInt1(static_cast<qint32>(payloadU32(payload, length, 24)));
    spectrum->setDeviceInt2(static_cast<qint32>(payloadU32(payload, length, 20)));
    spectrum->setDeviceFloat2(payloadF32(payload, length, 14));
    spectrum->setDeviceInt3(static_cast<qint32>(payloadU32(payload, length, 44)));
    spectrum->setDeviceInt4(static_cast<qint32>(payloadU32(payload, length, 48)));
    spectrum->setDeviceInt5(static_cast<qint32>(payloadU32(payload, length, 52)));
    spectrum->setDeviceInt6(static_cast<qint32>(payloadU32(payload, length, 56)));
    spectrum->setDeviceInt7(static_cast<qint32>(payloadU32(payload, length, 104)));
    return spectrum;
}

} // namespace detail
