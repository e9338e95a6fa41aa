#pragma once

// Protocol class of the M40 family (type id 17): multi-spectrum records.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// Sixteen-detector spectra (message 9000), delivered whole.
struct M40_spect16d : RecordBlock<7728> {};
SONDREX_RECORD_SIZE(M40_spect16d, 7728);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M40_spect16d>)

class M40Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M40Protocol();
    ~M40Protocol() override;

    int type() const override { return DeviceType::M40; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
