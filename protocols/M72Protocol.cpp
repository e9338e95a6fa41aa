#include "protocols/M72Protocol.h"

#include <cstdio>

#include "protocols/TransferChunk.h"

static void onM72Chunk(M72Protocol& protocol, int connectionId, const unsigned char* payload,
                       int length, void* owner)
{
    Q_UNUSED(connectionId);
    Q_UNUSED(owner);
    protocol.handleXferData(payload, length);
}

// The family's message handlers. Chunks post nothing: the finished file
// leaves through xferComplete.
constexpr FrameHandler onM72XferData = transferCallback<M72Protocol, onM72Chunk>;
constexpr FrameHandler onM72Status = recordCallback<M72_status_t, DeviceType::M72>;
constexpr FrameHandler onM72PaStatus = recordCallback<M72_pa_status_t, DeviceType::M72>;
constexpr FrameHandler onM72ModemStatus = recordCallback<M72_modem_status_t, DeviceType::M72>;
constexpr FrameHandler onM72TriggerStatus = recordCallback<M72_trigger_status_t, DeviceType::M72>;

namespace detail {

const MessageHandlerRow kM72Handlers[] = {
    {9003, ::onM72XferData},
    {9001, ::onM72Status},
    {9203, ::onM72PaStatus},
    {9403, ::onM72ModemStatus},
    {9503, ::onM72TriggerStatus},
};

} // namespace detail

M72Protocol::M72Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M72_status_t>>("std::tr1::shared_ptr<M72_status_t>");
    registerPayloadType<std::tr1::shared_ptr<M72_pa_status_t>>("std::tr1::shared_ptr<M72_pa_status_t>");
    registerPayloadType<std::tr1::shared_ptr<M72_modem_status_t>>("std::tr1::shared_ptr<M72_modem_status_t>");
    registerPayloadType<std::tr1::shared_ptr<M72_trigger_status_t>>("std::tr1::shared_ptr<M72_trigger_status_t>");
}

M72Protocol::~M72Protocol() = default;

std::span<const MessageHandlerRow> M72Protocol::messageHandlers()
{
    return detail::kM72Handlers;
}

void M72Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
    std::lock_guard<std::mutex> lock(xferMutex_);
    xfer_ = XferState();
}

void M72Protocol::handleXferData(const void* data, int length)
{
    TransferChunk chunk;
    if (!chunk.parse(static_cast<const unsigned char*>(data), length))
        return;
    // The device's sizes are signed; a negative size is never reached.
    const qint64 offset = qint64(chunk.offset);
    const qint64 total = qint64(qint32(chunk.total));

    QByteArray finished;
    bool complete = false;
    bool missed = false;
    // Under the lock; the line and the signal go out after it is released,
    // so a receiver may read the state.
    [&] {
        std::lock_guard<std::mutex> lock(xferMutex_);
        XferState& s = xfer_;
        if (offset != s.received) {
            ++s.outOfSequence;
            s.active = false;
            if (offset != 0)
                return;
        }
        if (offset == 0) {
            s.active = true;
            s.received = 0;
            s.index = 1 - s.index;
            QByteArray& buffer = xferBuffers_[s.index];
            buffer.clear();
            if (total > 0)
                buffer.reserve(qsizetype(qMin<qint64>(total, xferReserveLimit)));
            if (s.lastChunk != 0 && chunk.number != s.lastChunk + 1) {
                ++s.missed;
                missed = true;
            }
        }
        if (!s.active)
            return;
        // Past its announced size a chunk belongs to no file.
        if (qint64(s.received) + chunk.length > total)
            return;
        xferBuffers_[s.index].append(reinterpret_cast<const char*>(chunk.data), chunk.length);
        s.received += chunk.length;
        if (s.received == total) {
            finished = xferBuffers_[s.index];
            s.lastChunk = chunk.number;
            complete = true;
        }
    }();
    if (missed) {
        std::fputs("missed packet\n", stdout);
        std::fflush(stdout);
    }
    if (complete)
        emit xferComplete(finished);
}

M72Protocol::XferState M72Protocol::xferState() const
{
    std::lock_guard<std::mutex> lock(xferMutex_);
    return xfer_;
}

QByteArray M72Protocol::xferBuffer(int index) const
{
    std::lock_guard<std::mutex> lock(xferMutex_);
    return index == 0 || index == 1 ? xferBuffers_[index] : QByteArray();
}
