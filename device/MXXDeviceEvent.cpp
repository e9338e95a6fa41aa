#include "device/MXXDeviceEvent.h"

MXXDeviceEvent::MXXDeviceEvent(int kind, const QVariant& data)
    : QEvent(EventType), kind_(kind), data_(data), connectionId_(0)
{
}

MXXDeviceEvent::MXXDeviceEvent(int kind, const QVariant& data, int connectionId)
    : QEvent(EventType), kind_(kind), data_(data), connectionId_(connectionId)
{
}

MXXDeviceEvent::MXXDeviceEvent(const MXXDeviceEvent& other)
    : QEvent(other), kind_(other.kind_), data_(other.data_), connectionId_(other.connectionId_)
{
}

MXXDeviceEvent& MXXDeviceEvent::operator=(const MXXDeviceEvent& other)
{
    if (this != &other) {
        QEvent::operator=(other);
        kind_ = other.kind_;
        data_ = other.data_;
        connectionId_ = other.connectionId_;
    }
    return *this;
}

MXXDeviceEvent::~MXXDeviceEvent() = default;

MXXDeviceEvent* MXXDeviceEvent::clone() const
{
    return new MXXDeviceEvent(*this);
}

bool MXXDeviceEvent::reserveType()
{
    // registerEventType hands out the hint only once; afterwards it gives a
    // different free number, which tells us the hint is already taken (by a
    // previous call of ours, or by someone else).
    static const bool reserved = QEvent::registerEventType(EventType) == EventType;
    return reserved;
}

namespace {
// Reserve the type before any other code can ask Qt for a free event type.
const bool kTypeReserved = MXXDeviceEvent::reserveType();
} // namespace
