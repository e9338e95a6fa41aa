// Calls a protocol's message handlers without a connection: builds the frame
// a device would send, hands it to the handler as the communication thread
// would, and catches what the handler posts to the device object (payload and
// kind) instead of delivering it. Shared by the protocol classes' tests.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QVariant>

#include <cstdint>
#include <span>
#include <vector>

#include "devlink/frame.h"
#include "device/MXXDevice.h"
#include "device/MXXDeviceEvent.h"
#include "protocols/SpectrometerMessages.h"

// A whole device frame with the given message id and payload.
inline std::vector<uint8_t> deviceFrame(int command, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> f(13 + payload.size() + 1);
    const int n = device_frame_build(f.data(), int(f.size()), command, 0, 0,
                                     payload.empty() ? nullptr : payload.data(),
                                     int(payload.size()));
    f.resize(size_t(n > 0 ? n : 0));
    return f;
}

// The handler a protocol's table registers for a message id (null: none).
inline FrameHandler handlerFor(std::span<const MessageHandlerRow> rows, int message)
{
    for (const MessageHandlerRow& row : rows) {
        if (row.messageId == message)
            return row.handler;
    }
    return nullptr;
}

// Catches the events posted to a device object.
class PostedEvents : public QObject
{
public:
    explicit PostedEvents(MXXDevice& device) : device_(device) { device_.installEventFilter(this); }
    ~PostedEvents() override { device_.removeEventFilter(this); }

    QList<QVariant> data;
    QList<int> kinds;

    // Runs handler on a frame of message with payload, as the communication
    // thread would, and takes what it posted.
    void deliver(FrameHandler handler, int message, const std::vector<uint8_t>& payload)
    {
        const std::vector<uint8_t> f = deviceFrame(message, payload);
        handler(0, nullptr, reinterpret_cast<const DeviceFrame*>(f.data()),
                device_.callbackOwner());
        QCoreApplication::sendPostedEvents(&device_, MXXDeviceEvent::EventType);
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != MXXDeviceEvent::EventType)
            return false;
        auto* ev = static_cast<MXXDeviceEvent*>(e);
        data.append(ev->data());
        kinds.append(ev->kind());
        return true;
    }

private:
    MXXDevice& device_;
};
