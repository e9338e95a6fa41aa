#pragma once

// Protocol class of the M20 family (type id 5): live measurement records.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// Live measurement (message 9302), delivered whole.
struct M20_live_meas_data : RecordBlock<12> {};
SONDREX_RECORD_SIZE(M20_live_meas_data, 12);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M20_live_meas_data>)

class M20Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M20Protocol();
    ~M20Protocol() override;

    int type() const override { return DeviceType::M20; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
