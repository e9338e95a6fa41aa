/*
 * Follows the probe connection of an M48 device through its M23 status notifications, emitting
 * probeConnectionChanged only when the reported state flips.
 */
#include "protocols/M48Protocol.h"

M48Protocol::M48Protocol() = default;

M48Protocol::~M48Protocol() = default;

bool M48Protocol::receiveData(QVariant& data)
{
    if (data.metaType() != QMetaType::fromType<M23_status_info>())
        return false;
    const bool connected = data.value<M23_status_info>().status_value() != 0;
    if (connected != probeConnected_) {
        probeConnected_ = connected;
        emit probeConnectionChanged(connected);
    }
    return true;
}
