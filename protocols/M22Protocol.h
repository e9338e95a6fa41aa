#pragma once

// Protocol class of the M22 family (type id 6): 512-channel MCA spectra.

#include <QString>
#include <QThread>
#include <QVariant>

#include <span>

#include "devlink/families/m22.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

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
    // Emits spectrumData for a spectrum; false for anything else.
    bool receiveData(QVariant& data) override;

    static QString modelName() { return QStringLiteral("KV-12"); }

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool query8310(int a1, int a2, void* reply) { return family::call<&m22_query_8310>(handle_, a1, a2, reply); }
    bool read8301(void* buffer) { return family::call<&m22_read_8301>(handle_, buffer); }
    bool read8303(void* buffer) { return family::call<&m22_read_8303>(handle_, buffer); }
    bool read8309(int32_t* first, int32_t* second) { return family::call<&m22_read_8309>(handle_, first, second); }
    bool read8313(void* buffer) { return family::call<&m22_read_8313>(handle_, buffer); }
    bool readSpectrum(void* record) { return family::call<&m22_read_spectrum>(handle_, record); }
    bool write8302(const void* record) { return family::call<&m22_write_8302>(handle_, record); }
    bool write8305(const void* record) { return family::call<&m22_write_8305>(handle_, record); }
    bool write8308(int value) { return family::call<&m22_write_8308>(handle_, value); }
    bool write8314(int value) { return family::call<&m22_write_8314>(handle_, value); }
    bool write8306Off() { return family::call<&m22_write_8306>(handle_, 0); }
    bool write8306On() { return family::call<&m22_write_8306>(handle_, 1); }

signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
};
