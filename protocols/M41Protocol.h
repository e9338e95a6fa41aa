#pragma once

// Protocol class of the M41 family (type id 18): status and frame records.

#include <QThread>

#include <span>

#include "devlink/families/m41.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Device status (message 9001), delivered whole.
struct M41_status : RecordBlock<6> {};
SONDREX_RECORD_SIZE(M41_status, 6);

// One frame of the device (message 9002), delivered whole.
struct M41_frame : RecordBlock<2224> {};
SONDREX_RECORD_SIZE(M41_frame, 2224);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M41_status>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M41_frame>)

class M41Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M41Protocol();
    ~M41Protocol() override;

    int type() const override { return DeviceType::M41; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits statusData or frameData; false for anything else.
    bool receiveData(QVariant& data) override;

    // The value as a 4-byte request; true when the device accepted it.
    bool write8018(int value);

signals:
    void statusData(std::tr1::shared_ptr<M41_status> status);
    void frameData(std::tr1::shared_ptr<M41_frame> frame);
};
