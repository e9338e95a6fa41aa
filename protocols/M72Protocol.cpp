/*
 * Registers the M72 family's five message handlers, four record callbacks and one file-chunk
 * callback, and maps record payloads back to their status signals. Chunks take a path of their
 * own: onM72Chunk hands each payload to handleXferData, which rebuilds files under xferMutex_ in
 * two buffers used in turn and emits xferComplete itself. bind resets the transfer state before it
 * registers the handlers. Commands run through locked and hold the command mutex; write8405 checks
 * its argument before sending.
 */
#include "protocols/M72Protocol.h"

#include <cstdio>

#include "protocols/TransferChunk.h"

// Adapter with the shape transferCallback calls; the protocol object already holds all transfer
// state, so the connection id and owner are ignored.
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

// One row per status record, each matched by exact metatype; there is no row for finished files,
// which leave through xferComplete.
const family::PayloadRow<M72Protocol> kM72Payloads[] = {
    recordRow<&M72Protocol::drStatusChanged>(),
    recordRow<&M72Protocol::paStatusChanged>(),
    recordRow<&M72Protocol::modemStatusChanged>(),
    recordRow<&M72Protocol::triggerStatusChanged>(),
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
    // Fresh before the first chunk of this connection can arrive.
    {
        std::lock_guard<std::mutex> lock(xferMutex_);
        // received returns to 0, so the new connection's first chunk at offset 0 passes the
        // sequence check without being counted.
        xfer_ = XferState();
    }
    bindWithHandlers(*this, handle, messageHandlers());
}

void M72Protocol::handleXferData(const void* data, int length)
{
    TransferChunk chunk;
    // A payload that does not parse is dropped before the lock, touching neither the state nor any
    // counter.
    if (!chunk.parse(static_cast<const unsigned char*>(data), length))
        return;
    // The device's sizes are signed; a negative size is never reached.
    const qint64 offset = qint64(chunk.offset);
    // The qint32 cast turns a total with the top bit set negative, e.g. 0xFFFFFFFF reads as -1,
    // and the reservation below is then skipped.
    const qint64 total = qint64(qint32(chunk.total));

    QByteArray finished;
    bool complete = false;
    bool missed = false;
    // Under the lock; the line and the signal go out after it is released,
    // so a receiver may read the state.
    [&] {
        std::lock_guard<std::mutex> lock(xferMutex_);
        XferState& s = xfer_;
        // After a finished file, received stays at that file's size, so the next file's chunk at
        // offset 0 also lands here and is counted before it restarts.
        if (offset != s.received) {
            ++s.outOfSequence;
            s.active = false;
            // Only a chunk at offset 0 can restart; any other mismatch leaves the file inactive
            // until one arrives.
            if (offset != 0)
                return;
        }
        if (offset == 0) {
            s.active = true;
            s.received = 0;
            // Alternates between 0 and 1, leaving the previous file's buffer untouched while this
            // one fills.
            s.index = 1 - s.index;
            QByteArray& buffer = xferBuffers_[s.index];
            buffer.clear();
            if (total > 0)
                buffer.reserve(qsizetype(qMin<qint64>(total, xferReserveLimit)));
            // lastChunk 0 means no file has completed yet; otherwise the first chunk must be
            // numbered one past the chunk that finished the last file, e.g. 42 after 41.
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
        // A chunk that is too large returns above without clearing active or advancing received,
        // so a later chunk at the same offset can still continue the file.
        xferBuffers_[s.index].append(reinterpret_cast<const char*>(chunk.data), chunk.length);
        s.received += chunk.length;
        // The sizes must be exactly equal: with total 1000, chunks of 600 and 400 complete the
        // file, while a 500 after the 600 is dropped above.
        if (s.received == total) {
            // finished shares the buffer's data through Qt's implicit sharing; a later clear of
            // this buffer leaves the emitted copy as it was.
            finished = xferBuffers_[s.index];
            s.lastChunk = chunk.number;
            complete = true;
        }
    }();
    // This runs after the lock is released: xferMutex_ is not recursive, so a directly connected
    // slot calling xferState or xferBuffer would otherwise block on it.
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

bool M72Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M72Protocol>(*this, data, detail::kM72Payloads);
}

bool M72Protocol::write8405(float value)
{
    // The i32 range as floats: -2^31 is exact, 2^31 is the first value above.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return false;
    // The test is written negated so that NaN, for which every comparison is false, is refused;
    // int() then truncates toward zero, so -2.7 sends -2.
    return locked<&m72_write_8405>(int(value));
}

QString M72Protocol::read8001(int addr)
{
    char text[9] = {};
    // Unlike the M71 versions these hold the command mutex; addr is cut to 16 bits, and the ninth
    // byte of text stays zero.
    return locked<&m72_read_8001>(int(quint16(addr)), text) ? family::replyText(text, 8) : QString();
}

QString M72Protocol::readIdent(int addr)
{
    char text[9] = {};
    return locked<&m72_read_ident>(int(quint16(addr)), text) ? family::replyText(text, 8) : QString();
}
