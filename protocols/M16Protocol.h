#pragma once

// Protocol class of the M16 family (type id 2): spectra and GM/neutron totals.

#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

// GM and neutron totals (message 2031), delivered whole.
struct M16_gm_neut_total : RecordBlock<4> {};
SONDREX_RECORD_SIZE(M16_gm_neut_total, 4);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M16_gm_neut_total>)

class M16Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M16Protocol();
    ~M16Protocol() override;

    int type() const override { return DeviceType::M16; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
};
