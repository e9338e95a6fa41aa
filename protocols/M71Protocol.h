#pragma once

// Protocol class of the M71 controller family (type id 24, shared with M51).

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// Controller status (message 9203), delivered whole.
struct M71_ctrl_status : RecordBlock<384> {};
SONDREX_RECORD_SIZE(M71_ctrl_status, 384);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M71_ctrl_status>)

class M71Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M71Protocol();
    ~M71Protocol() override;

    int type() const override { return DeviceType::M71; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
