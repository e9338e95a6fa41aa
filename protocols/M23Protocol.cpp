/*
 * Registers the M23 status notification (9405) as a by-value payload and runs named-file reads and
 * writes. Each transfer holds the object's recursive mutex for its whole length and gives every
 * transaction the same 1000 ms timeout. Derived families share that mutex, so a transfer started
 * from another thread waits instead of interleaving its chunks.
 */
#include "protocols/M23Protocol.h"

#include <limits>

#include "devlink/devfile.h"

namespace detail {

constexpr FrameHandler onM23StatusInfo = valueCallback<M23_status_info, DeviceType::M23>;

const MessageHandlerRow kM23Handlers[] = {
    {9405, onM23StatusInfo},
};

} // namespace detail

// The mutex is recursive, so a thread already holding it can start a transfer without deadlocking
// itself.
M23Protocol::M23Protocol() : mutex(new QRecursiveMutex)
{
    using detail::registerPayloadType;
    // The status record is registered under its plain type name because the payload travels by
    // value, not through a shared_ptr.
    registerPayloadType<M23_status_info>("M23_status_info");
}

M23Protocol::~M23Protocol() = default;

std::span<const MessageHandlerRow> M23Protocol::messageHandlers()
{
    return detail::kM23Handlers;
}

void M23Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

namespace detail {
// Every transaction of a named-file transfer may take this long.
constexpr int kM23TransferTimeoutMs = 1000;

// This clamps the unsigned limit so the cast to int cannot turn negative: 0xFFFFFFFF becomes
// 2147483647, while 4096 stays 4096.
int chunkLimitOf(quint32 limit)
{
    return int(qMin<quint32>(limit, quint32(std::numeric_limits<int>::max())));
}
} // namespace detail

bool M23Protocol::readFile(const QString& path, char* buffer, int capacity, quint32 selector1,
                           quint32 selector2, quint32 chunkLimit)
{
    const QByteArray name = path.toUtf8();
    return family::callLocked<&devfile_read>(*mutex, handle_, name.constData(), buffer, capacity,
                                             selector1, selector2, detail::chunkLimitOf(chunkLimit),
                                             nullptr, detail::kM23TransferTimeoutMs);
}

bool M23Protocol::writeFile(const QString& path, const void* data, int length, quint32 selector1,
                            quint32 selector2, quint32 chunkLimit)
{
    QByteArray name;
    // A path too long for the transfer name field is refused before the mutex is taken, so nothing
    // is sent.
    if (!family::devicePathFits(path, family::kTransferNameField, name))
        return false;
    return family::callLocked<&devfile_write>(*mutex, handle_, name.constData(), data, length,
                                              selector1, selector2, detail::chunkLimitOf(chunkLimit),
                                              nullptr, detail::kM23TransferTimeoutMs);
}
