#include "protocols/M70Protocol.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "protocols/TransferChunk.h"

// The chunk handler: the completion, when there is one, travels to the
// protocol like every other record.
static void onM70Chunk(M70Protocol& protocol, int connectionId, const unsigned char* payload,
                       int length, void* owner)
{
    M70_xfer_complete_t done;
    if (!protocol.handleXferData(payload, length, &done))
        return;
    std::tr1::shared_ptr<M70_xfer_complete_t> record(new M70_xfer_complete_t(done));
    detail::postDeviceEvent(owner, connectionId, DeviceType::M70, QVariant::fromValue(record));
}

// The family's message handlers.
constexpr FrameHandler onM70XferData = transferCallback<M70Protocol, onM70Chunk>;
constexpr FrameHandler onM70PeakData = recordListCallback<M70_peak_data_t, DeviceType::M70>;
constexpr FrameHandler onM70Status = recordCallback<M70_status_t, DeviceType::M70>;
constexpr FrameHandler onM70PaStatus = recordCallback<M70_pa_status_t, DeviceType::M70>;
constexpr FrameHandler onM70ModemStatus = recordCallback<M70_modem_status_t, DeviceType::M70>;

namespace detail {

const MessageHandlerRow kM70Handlers[] = {
    {9003, ::onM70XferData},
    {9002, ::onM70PeakData},
    {9001, ::onM70Status},
    {9203, ::onM70PaStatus},
    {9303, ::onM70ModemStatus},
};

const family::PayloadRow<M70Protocol> kM70Payloads[] = {
    recordRow<&M70Protocol::statusChanged>(),
    recordRow<&M70Protocol::xferComplete>(),
    recordRow<&M70Protocol::paStatusChanged>(),
    recordRow<&M70Protocol::modemStatusChanged>(),
    recordRow<&M70Protocol::peakData>(),
};

} // namespace detail

M70Protocol::M70Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M70_status_t>>("std::tr1::shared_ptr<M70_status_t>");
    registerPayloadType<std::tr1::shared_ptr<M70_pa_status_t>>("std::tr1::shared_ptr<M70_pa_status_t>");
    registerPayloadType<std::tr1::shared_ptr<M70_modem_status_t>>("std::tr1::shared_ptr<M70_modem_status_t>");
    registerPayloadType<std::tr1::shared_ptr<M70_peak_data_t>>("std::tr1::shared_ptr<M70_peak_data_t>");
    // Posted by the chunk handler; a queued receiver finds it by this name.
    registerPayloadType<std::tr1::shared_ptr<M70_xfer_complete_t>>("std::tr1::shared_ptr<M70_xfer_complete_t>");
}

M70Protocol::~M70Protocol() = default;

std::span<const MessageHandlerRow> M70Protocol::messageHandlers()
{
    return detail::kM70Handlers;
}

void M70Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

float M70Protocol::xferProgress() const
{
    return xferProgress_.load();
}

void M70Protocol::setXferProgress(float percent)
{
    xferProgress_.store(percent);
}

std::vector<char>* M70Protocol::xferDestination() const
{
    std::lock_guard<std::mutex> lock(xferMutex_);
    return xferDestination_;
}

void M70Protocol::setXferDestination(std::vector<char>* destination)
{
    // Waits for a chunk being copied into the old vector.
    std::lock_guard<std::mutex> lock(xferMutex_);
    xferDestination_ = destination;
    xferFile_ = XferFile();
}

void M70Protocol::XferFile::start(quint32 number, quint32 size)
{
    active = true;
    firstChunk = number;
    total = size;
    ranges.clear();
    received = 0;
}

void M70Protocol::XferFile::add(quint64 begin, quint64 end)
{
    if (begin >= end)
        return;
    // Merge with every range that overlaps or touches [begin, end).
    auto it = ranges.upper_bound(begin);
    if (it != ranges.begin() && std::prev(it)->second >= begin)
        --it;
    while (it != ranges.end() && it->first <= end) {
        begin = std::min(begin, it->first);
        end = std::max(end, it->second);
        received -= it->second - it->first;
        it = ranges.erase(it);
    }
    ranges.emplace(begin, end);
    received += end - begin;
}

bool M70Protocol::handleXferData(const unsigned char* payload, int length,
                                 M70_xfer_complete_t* completion)
{
    TransferChunk chunk;
    if (!chunk.parse(payload, length))
        return false;

    std::lock_guard<std::mutex> lock(xferMutex_);
    if (!xferDestination_)
        return false;

    // 64 bits: offset and length are device-sent and may not wrap.
    const quint64 end = quint64(chunk.offset) + quint64(chunk.length);
    // An empty file is whole at once; its size divides nothing.
    xferProgress_.store(chunk.total ? float(double(end) / double(chunk.total) * 100.0) : 100.0f);
    if (end > xferDestination_->size())
        return false;
    if (chunk.length > 0)
        std::memcpy(xferDestination_->data() + chunk.offset, chunk.data, std::size_t(chunk.length));

    // A chunk at offset 0 starts a file, unless it is the first chunk of the
    // file under way sent again. A chunk lost on the way leaves a hole in the
    // vector, and bytes that came before the first chunk, or with another
    // size, belong to no file under way: the file is complete only when each
    // of its bytes arrived since its first chunk.
    XferFile& file = xferFile_;
    const bool again = file.active && chunk.number == file.firstChunk && chunk.total == file.total;
    if (chunk.offset == 0 && !again)
        file.start(chunk.number, chunk.total);
    if (!file.active || chunk.total != file.total)
        return false;
    file.add(chunk.offset, end);
    if (file.received != file.total)
        return false;
    file.active = false; // a chunk sent again after this completes nothing
    // The last byte to arrive need not be the file's last one.
    xferProgress_.store(100.0f);
    if (completion) {
        completion->set_chunk_number(chunk.number);
        completion->set_total_size(chunk.total);
    }
    return true;
}

bool M70Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M70Protocol>(*this, data, detail::kM70Payloads);
}
