#pragma once

// Protocol class of the M58 family (type id 20): status, spectra and identification.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// Device status (message 10001 and the reply of 8203), delivered whole.
struct M58_status : RecordBlock<1132> {};
SONDREX_RECORD_SIZE(M58_status, 1132);

// The set of spectra (message 10005), delivered whole.
struct M58_spectra : RecordBlock<18960> {};
SONDREX_RECORD_SIZE(M58_spectra, 18960);

// One spectrum (message 10002), delivered whole.
struct M58_spectrum : RecordBlock<3792> {};
SONDREX_RECORD_SIZE(M58_spectrum, 3792);

// Nuclide identification results (message 10009), delivered whole.
struct M58_identify_results : RecordBlock<1383> {};
SONDREX_RECORD_SIZE(M58_identify_results, 1383);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M58_status>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M58_spectra>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M58_spectrum>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M58_identify_results>)

class M58Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M58Protocol();
    ~M58Protocol() override;

    int type() const override { return DeviceType::M58; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
