/*
 * Keeps the connection handle while bound and reports each bind and unbind through
 * bindStateChanged; the base protocol accepts no messages.
 */
#include "device/Protocol.h"

#include "devlink/device.h"

Protocol::Protocol() : QObject(nullptr), handle_(-1)
{
}

Protocol::~Protocol() = default;

void Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    handle_ = handle;
    emit bindStateChanged(true);
}

void Protocol::unbind()
{
    handle_ = -1;
    emit bindStateChanged(false);
}

bool Protocol::closeConnection()
{
    if (!isBound())
        return false;
    // Succeeds only when device_close returns zero.
    return device_close(handle_) == 0;
}

bool Protocol::receiveData(QVariant& data)
{
    Q_UNUSED(data);
    return false;
}
