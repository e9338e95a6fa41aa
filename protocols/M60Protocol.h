#pragma once

// Protocol class of the M60 family (type id 26): spectra and the status of its units.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// Status of the DSP unit (message 9012 and the reply of 8401), delivered whole.
struct M60_status_dsp : RecordBlock<232> {};
SONDREX_RECORD_SIZE(M60_status_dsp, 232);

// Main-board status (message 9013 and the reply of 8301 to unit 2), delivered whole.
struct M60_status_mb : RecordBlock<84> {};
SONDREX_RECORD_SIZE(M60_status_mb, 84);

// Spectra of one event (message 9010), delivered whole.
struct M60_spect_event : RecordBlock<9116> {};
SONDREX_RECORD_SIZE(M60_spect_event, 9116);

// Stepper-motor status (message 9014 and the reply of 8420 to unit 2), delivered whole.
struct M60_status_steppers : RecordBlock<104> {};
SONDREX_RECORD_SIZE(M60_status_steppers, 104);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M60_status_dsp>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M60_status_mb>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M60_spect_event>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M60_status_steppers>)

class M60Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M60Protocol();
    ~M60Protocol() override;

    int type() const override { return DeviceType::M60; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
