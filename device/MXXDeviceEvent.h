#pragma once

// One device message on its way from a connection's communication thread to
// the device object (MXXDevice) on the GUI thread.

#include <QEvent>
#include <QVariant>

class MXXDeviceEvent : public QEvent
{
public:
    // Event type 1001 (QEvent::User + 1), reserved with Qt at start-up.
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 1);

    // kind: the family type id of the callback that posted the message.
    // data: the message (a std::tr1::shared_ptr of a record or Spectrum, a
    // QStringList tag list, or a plain record by value).
    MXXDeviceEvent(int kind, const QVariant& data);
    // connectionId: the connection the message arrived on. The device object
    // drops a message whose connection it has already left; 0 (the default)
    // ties the message to no connection, so it is always delivered.
    MXXDeviceEvent(int kind, const QVariant& data, int connectionId);
    MXXDeviceEvent(const MXXDeviceEvent& other);
    MXXDeviceEvent& operator=(const MXXDeviceEvent& other);
    ~MXXDeviceEvent() override;
    MXXDeviceEvent* clone() const override;

    int kind() const { return kind_; }
    QVariant& data() { return data_; }
    const QVariant& data() const { return data_; }
    int connectionId() const { return connectionId_; }

    // Reserves type 1001 with Qt's event-type registry; safe to call more
    // than once. Returns false when another part of the program took it.
    static bool reserveType();

private:
    int kind_;
    QVariant data_;
    int connectionId_;
};
