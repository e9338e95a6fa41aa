// Connects a device object to a fake instrument listening on the loopback
// port given, as the windows do with a typed network address, and waits up to
// waitMs for the device to report the connection.
#pragma once

#include <QSignalSpy>
#include <QString>

#include "device/MXXDevice.h"

inline bool connectOverLoopback(MXXDevice& device, int port, int waitMs)
{
    QSignalSpy connected(&device, &MXXDevice::connected);
    if (!device.connectDevice(QStringLiteral("NETW/127.0.0.1/%1/1000").arg(port)))
        return false;
    // The signal may already have come while connectDevice() ran.
    return connected.count() > 0 || connected.wait(waitMs);
}
