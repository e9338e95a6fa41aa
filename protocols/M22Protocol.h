#pragma once

// Protocol class of the M22 family (type id 6): 512-channel MCA spectra.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// MCA spectrum (message 8350 and the reply of 8304): three totals, then 512
// u16 channel counts. Delivered as an M22Spectrum built from it.
struct M22_mca_spect : RecordBlock<1036> {
    static constexpr int channelCount = 512;
    quint32 total1() const { return get<quint32, 0>(); }
    quint32 total2() const { return get<quint32, 4>(); }
    quint32 adc_num() const { return get<quint32, 8>(); }
    quint16 channel(int i) const
    {
        return getAt<quint16>(12 + 2 * std::size_t(i), i >= 0 && i < channelCount);
    }
};
SONDREX_RECORD_SIZE(M22_mca_spect, 1036);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M22_mca_spect>)

class M22Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M22Protocol();
    ~M22Protocol() override;

    int type() const override { return DeviceType::M22; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
