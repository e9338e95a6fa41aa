#pragma once

// Protocol class of the M21 family (type id 10): live measurement records.
// M20 uses the same message id with a shorter record; which record a 9302
// becomes is decided by the class whose handler the connection registered.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// Live measurement (message 9302), delivered whole.
struct M21_live_meas_data : RecordBlock<16> {};
SONDREX_RECORD_SIZE(M21_live_meas_data, 16);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M21_live_meas_data>)

class M21Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M21Protocol();
    ~M21Protocol() override;

    int type() const override { return DeviceType::M21; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
