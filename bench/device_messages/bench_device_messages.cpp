// Device messages per second, end to end, against the frame reader alone.
//
// The whole road: the fake instrument writes a stream of total-data frames
// (message 10005, 50-byte records) to a TCP loopback connection; the
// connection's thread reads it, the frame reader checks and dispatches each
// frame, the record callback copies it into a shared record and posts an
// event, and the GUI thread's device object drains the events into a bound
// protocol's receiveData. The same byte stream is then fed to the frame
// reader alone (no socket, a handler that only counts). The counters give
// both rates and their ratio: how much of the reader's speed survives the
// road.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "device/MXXDevice.h"
#include "device/MessageCallbacks.h"
#include "devlink/comm.h"
#include "devlink/device.h"
#include "fake_instrument/fake_instrument.h"

#pragma pack(push, 1)
struct BenchTotalRecord
{
    unsigned char bytes[50];
};
#pragma pack(pop)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<BenchTotalRecord>)

namespace {

constexpr int kMessage = 10005;

class CountingProtocol : public Protocol
{
public:
    int type() const override { return 23; }
    void bind(int handle, QThread* worker) override
    {
        Protocol::bind(handle, worker);
        device_add_handler(handle, kMessage, recordCallback<BenchTotalRecord, 23>);
    }
    bool receiveData(QVariant& data) override
    {
        if (data.metaType() != QMetaType::fromType<std::tr1::shared_ptr<BenchTotalRecord>>())
            return false;
        checksum += data.value<std::tr1::shared_ptr<BenchTotalRecord>>()->bytes[0];
        ++received;
        return true;
    }
    long long received = 0;
    unsigned checksum = 0;
};

std::vector<uint8_t> stream(int count)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        fake::Frame f;
        f.command = kMessage;
        f.payload.assign(50, static_cast<uint8_t>(i));
        const auto bytes = fake::encode(f);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::atomic<long long> readerFrames{0};

int countFrame(int, ProtocolContext*, const DeviceFrame*, void*)
{
    readerFrames.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// The frame reader alone over the same bytes, in the comm thread's 8192-byte
// reads. Seconds taken.
double readerAlone(const std::vector<uint8_t>& bytes)
{
    // A context as device_open makes one; the reader frees it (with free())
    // at the finished event below. The id is one no connection ever has.
    constexpr int kNoConnection = -4242;
    ProtocolContext* context = static_cast<ProtocolContext*>(std::calloc(1, sizeof(ProtocolContext)));
    if (!context)
        return 0;
    context->identified = 1;
    context->retries = 1;
    context->handlers[0].command = kMessage;
    context->handlers[0].handler = countFrame;
    context->handler_count = 1;
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < bytes.size(); at += 8192) {
        const size_t n = std::min<size_t>(8192, bytes.size() - at);
        device_frame_reader(kNoConnection, 5, reinterpret_cast<const char*>(bytes.data() + at),
                            static_cast<int>(n), context);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    device_frame_reader(kNoConnection, 3, nullptr, 0, context);
    return seconds;
}

void BM_DeviceMessages(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<uint8_t> bytes = stream(count);

    fake::FakeInstrument dev;
    const int port = dev.listen();
    dev.set_identity({.text = "L0001234"});
    MXXDevice device;
    bool connected = false;
    QObject::connect(&device, &MXXDevice::connected, [&] { connected = true; });
    if (port <= 0
        || !device.connectDevice(QStringLiteral("NETW/127.0.0.1/%1/1000").arg(port))) {
        state.SkipWithError("cannot connect to the fake instrument");
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (!connected && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::tr1::shared_ptr<CountingProtocol> protocol(new CountingProtocol);
    if (!connected || !device.addProtocol(protocol)) {
        state.SkipWithError("device not identified");
        return;
    }

    double roadSeconds = 0;
    double readerSeconds = 0;
    long long roadMessages = 0;
    long long readerCount = 0;
    for (auto _ : state) {
        const long long target = protocol->received + count;
        const auto start = std::chrono::steady_clock::now();
        dev.send_raw(bytes);
        while (protocol->received < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double road = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(road);
        roadSeconds += road;
        roadMessages += count;

        const long long before = readerFrames.load();
        readerSeconds += readerAlone(bytes);
        readerCount += readerFrames.load() - before;
    }
    benchmark::DoNotOptimize(protocol->checksum);
    state.SetItemsProcessed(roadMessages);
    const double roadRate = roadSeconds > 0 ? roadMessages / roadSeconds : 0;
    const double readerRate = readerSeconds > 0 ? readerCount / readerSeconds : 0;
    state.counters["road_msgs_per_s"] = roadRate;
    state.counters["reader_frames_per_s"] = readerRate;
    state.counters["road_to_reader_ratio"] = readerRate > 0 ? roadRate / readerRate : 0;
    device.disconnectDevice();
}

BENCHMARK(BM_DeviceMessages)->Arg(1000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    comm_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    comm_shutdown();
    return 0;
}
