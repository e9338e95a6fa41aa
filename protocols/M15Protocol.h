#pragma once

// Protocol class of the M15 family (type id 1): 256-channel spectra.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

class M15Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M15Protocol();
    ~M15Protocol() override;

    int type() const override { return DeviceType::M15; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
