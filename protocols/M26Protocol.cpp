/*
 * Extends M23's binding with a background poller on the worker thread. Bind starts it through
 * handler, connects the two request signals to its slots (queued) and relays its six result
 * signals back. Unbind stops it. receiveData turns status notifications into a close or a
 * readStatus request. The static helpers map flags to device files and check a log entry's sum.
 */
#include "protocols/M26Protocol.h"

#include "protocols/M26AsyncHandler.h"

M26Protocol::M26Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<Spectrum>>("std::tr1::shared_ptr<Spectrum>");
    registerPayloadType<M26_status>("M26_status");
    registerPayloadType<M26_stab_log_entry>("M26_stab_log_entry");
    // The text signature of stabLogEntryRead names this type.
    registerPayloadType<uint32_t>("uint32_t");
}

M26Protocol::~M26Protocol() = default;

void M26Protocol::bind(int handle, QThread* workerThread)
{
    M23Protocol::bind(handle, workerThread);
    // Without a worker thread no poller exists, so readStatus and stabLogEntryRead reach nobody
    // and requestStabLogEntry returns false.
    if (!workerThread)
        return;
    // A bind without an unbind in between must not leave the earlier poller
    // answering beside the new one.
    detail::M26AsyncHandler* poller = handler.start(this, workerThread, handle, mutex);
    using H = detail::M26AsyncHandler;
    // Queued, so the poller's slots run on its own thread and its results arrive on this object's
    // thread.
    const auto queued = Qt::QueuedConnection;
    connect(this, &M26Protocol::readStatus, poller, &H::readStatus, queued);
    connect(this, &M26Protocol::stabLogEntryRead, poller, &H::stabLogRead, queued);
    handler.relay(&H::statusChanged, this, &M26Protocol::statusChanged);
    handler.relay(&H::stabEntryAdded, this, &M26Protocol::stabEntryAdded);
    handler.relay(&H::stabLogEntry, this, &M26Protocol::stabLogEntry);
    handler.relay(&H::spectrumSecLin, this, &M26Protocol::spectrumSecLin);
    handler.relay(&H::spectrumSecRaw, this, &M26Protocol::spectrumSecRaw);
    handler.relay(&H::spectrumStab, this, &M26Protocol::spectrumStab);
}

void M26Protocol::unbind()
{
    Protocol::unbind();
    // Both directions: no request reaches it any more, and what it still
    // emits from a read under way reaches nobody.
    handler.stop();
}

bool M26Protocol::requestStabLogEntry(uint32_t index, uint32_t base) const
{
    emit stabLogEntryRead(index, base);
    // The request is emitted either way; only a connected poller answers, and handler's truth
    // value reports whether one exists.
    return bool(handler);
}

bool M26Protocol::readStabLogInfo(quint32* a, quint32* b, quint32* c, quint32* d) const
{
    // The casts reinterpret quint32 storage as int, which requires equal sizes.
    static_assert(sizeof(quint32) == sizeof(int));
    return lockedCall<&m26_read_stab_log_info>(reinterpret_cast<int*>(a), reinterpret_cast<int*>(b),
                                               reinterpret_cast<int*>(c), reinterpret_cast<int*>(d));
}

bool M26Protocol::receiveData(QVariant& data)
{
    if (data.metaType() != QMetaType::fromType<M23_status_info>())
        return false;
    // A status of 88 asks the poller to read, and 0 closes the connection. Any other value is
    // ignored, yet the notification still counts as handled.
    switch (data.value<M23_status_info>().status_value()) {
    case kStatusClosed:
        closeConnection();
        break;
    case kStatusChanged:
        emit readStatus();
        break;
    default:
        break;
    }
    return true;
}

QString M26Protocol::spectrumFilePath(int flags)
{
    // The bits are tested in order, so the lowest set bit wins: flags 6 gives "run/spec/sec1024",
    // and 0 or 16 gives an empty path.
    if (flags & 1)
        return QStringLiteral("run/spec/sec512");
    if (flags & 2)
        return QStringLiteral("run/spec/sec1024");
    if (flags & 4)
        return QStringLiteral("run/spec/stab512");
    if (flags & 8)
        return QStringLiteral("run/status");
    return QString();
}

bool M26Protocol::stabLogEntrySumDiffers(const M26_stab_log_entry& entry)
{
    quint32 sum = 0;
    // Each byte is sign-extended before the wrapping add: 0xFF adds 0xFFFFFFFF, that is −1. The
    // first word's own four bytes are included in the sum.
    for (unsigned char byte : entry.bytes)
        sum += quint32(qint32(static_cast<signed char>(byte)));
    return sum != entry.first_word();
}
