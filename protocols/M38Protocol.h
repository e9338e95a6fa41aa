#pragma once

// Protocol class of the M38 family (type id 16): a 1024-channel and a 256-channel
// spectrum in one message.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

class M38Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M38Protocol();
    ~M38Protocol() override;

    int type() const override { return DeviceType::M38; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
