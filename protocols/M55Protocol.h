#pragma once

// Protocol class of the M55 family (type id 22, shared with M50): status records.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// Device status (message 9001 and the reply of 8200), delivered whole.
struct M55_status_t : RecordBlock<248> {};
SONDREX_RECORD_SIZE(M55_status_t, 248);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M55_status_t>)

class M55Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M55Protocol();
    ~M55Protocol() override;

    int type() const override { return DeviceType::M55; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
