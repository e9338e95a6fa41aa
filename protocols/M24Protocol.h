#pragma once

// Protocol class of the M24 family (type id 8): MCA spectrum records.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// MCA spectrum (message 8601), delivered whole.
struct M24_mca_spect : RecordBlock<1036> {};
SONDREX_RECORD_SIZE(M24_mca_spect, 1036);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M24_mca_spect>)

class M24Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M24Protocol();
    ~M24Protocol() override;

    int type() const override { return DeviceType::M24; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
