// The device object against the fake instrument over TCP loopback: connect,
// identify, bind, ordered delivery up to the peer's close, nested event
// loops, the event guard, stale connections, destruction while messages
// stream in, and the ways a connection fails.

#include <QtTest>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <thread>

#include "device_test_support.h"
#include "support_qt/device_link.h"
#include "support_qt/stdout_capture.h"
#include "devlink/platform/bt_backend.h"
#include "devlink/transport/bluetooth.h"

using namespace devtest;

int devtest::closedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const int port = ntohs(addr.sin_port);
    ::close(fd); // bound but never listening: a connect is refused
    return port;
}

namespace {

// Chunks handed to a transfer protocol on the communication thread.
class TransferProtocol : public Protocol
{
public:
    int type() const override { return 219; }
    void bind(int handle, QThread* worker) override
    {
        Protocol::bind(handle, worker);
        device_add_handler(handle, 9003, transferCallback<TransferProtocol, onChunk>);
    }
    static void onChunk(TransferProtocol& p, int, const unsigned char*, int length, void*)
    {
        p.chunks.fetch_add(1);
        p.bytes.fetch_add(length);
    }
    std::atomic<int> chunks{0};
    std::atomic<int> bytes{0};
};

// A background poller in the device's worker thread, following the worker
// contract: it re-arms its timer whenever the thread starts.
class Poller : public QObject
{
    Q_OBJECT
public:
    explicit Poller(QThread* worker)
    {
        moveToThread(worker);
        connect(worker, &QThread::started, this, &Poller::arm);
        connect(worker, &QThread::finished, this, &Poller::disarm);
        QMetaObject::invokeMethod(this, "arm", Qt::QueuedConnection);
    }
    std::atomic<int> ticks{0};
public slots:
    void arm()
    {
        if (!timer_) {
            timer_ = new QTimer(this);
            connect(timer_, &QTimer::timeout, this, [this] { ticks.fetch_add(1); });
        }
        timer_->start(5);
    }
    void disarm()
    {
        if (timer_)
            timer_->stop();
    }

private:
    QTimer* timer_ = nullptr;
};

constexpr int kWaitMs = 15000;

// A Bluetooth platform whose RFCOMM "socket" is a socket pair served by the
// fake instrument, so Bluetooth connection strings connect on any machine.
struct LoopbackBluetooth
{
    static fake::FakeInstrument* instrument;
    static bool refuse;
    static std::atomic<int> stuckMs;

    static int available(void*) { return 0; }
    static int radios(void*) { return 1; }
    static int socket(void*)
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            return -1;
        if (!instrument || refuse) {
            ::close(fds[1]);
            return fds[0];
        }
        instrument->serve_fd(fds[1]);
        return fds[0];
    }
    static int connectTo(void*, int, const BtAddress*, int)
    {
        // A platform call that ignores every request to stop, as a stuck
        // driver would: the connection's thread outlives its join.
        if (stuckMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stuckMs));
        return refuse ? -ECONNREFUSED : 0;
    }
    static int pairing(void*, BtPinAnswer, void*, void** registration)
    {
        *registration = nullptr;
        return -1;
    }
    static void unpair(void*, void*) {}
    static int inquiry(void*, int, void**) { return -1; }
    static int next(void*, void*, BtInquiryResult*) { return 0; }
    static void stop(void*, void*) {}
    static void end(void*, void*) {}

    static const BtBackend* backend()
    {
        static const BtBackend b = {nullptr, available, radios, socket, connectTo, pairing,
                                    unpair,  inquiry,   next,   stop,   end};
        return &b;
    }
};
fake::FakeInstrument* LoopbackBluetooth::instrument = nullptr;
bool LoopbackBluetooth::refuse = false;
std::atomic<int> LoopbackBluetooth::stuckMs{0};

} // namespace

class TestMXXDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void idleDevice();
    void connectBurstPeerClose();
    void nestedEventLoopKeepsOrder();
    void eventGuardHoldsEverything();
    void staleConnectionIgnored();
    void connectWhileOpenRefused();
    void destroyedWhileStreaming();
    void deferredDeleteFromReceiver();
    void refusedPortGivesConnectionError();
    void identificationOff();
    void silentDeviceNeverConnects();
    void workerRestartsOnReconnect();
    void reconnectFromDisconnectedSlot();
    void reconnectRefusedWhileDestroyed();
    void transferReachesItsProtocolClass();
    void shortPayloadReadsZero();
    void consoleMasksBluetoothPin();
    void destroyedBeforeStuckThreadEnds();

private:
    bool connectAndWait(MXXDevice& device);
    void logSignals(MXXDevice& device);

    fake::FakeInstrument* dev = nullptr;
    int port = -1;
    QStringList log;
};

void TestMXXDevice::initTestCase()
{
    // The Bluetooth layer looks for its platform when the library starts.
    bt_backend_set(LoopbackBluetooth::backend());
    QCOMPARE(comm_init(), 0);
    // Referencing the Bluetooth transport links it in: the connection manager
    // only carries weak stand-ins that report no Bluetooth.
    QCOMPARE(bt_radio_present(), 1);
}

void TestMXXDevice::cleanupTestCase()
{
    comm_shutdown();
    bt_backend_set(nullptr);
}

void TestMXXDevice::init()
{
    log.clear();
    dev = new fake::FakeInstrument;
    port = dev->listen();
    QVERIFY(port > 0);
    dev->set_identity({.text = "L0001234"}); // an M52 spectrometer: type 23
}

void TestMXXDevice::cleanup()
{
    delete dev;
    dev = nullptr;
}

void TestMXXDevice::logSignals(MXXDevice& device)
{
    connect(&device, &MXXDevice::connected, this, [this] { log << "connected"; });
    connect(&device, &MXXDevice::connectionError, this, [this] { log << "connection error"; });
    connect(&device, &MXXDevice::disconnected, this, [this] { log << "disconnected"; });
}

bool TestMXXDevice::connectAndWait(MXXDevice& device)
{
    return connectOverLoopback(device, port, kWaitMs);
}

void TestMXXDevice::idleDevice()
{
    MXXDevice device;
    QCOMPARE(device.type(), 0);
    QCOMPARE(device.handle(), -1);
    QVERIFY(device.connectionString().isEmpty());
    QCOMPARE(device.name(), QStringLiteral("Unknown"));
    QVERIFY(device.workerThread()->isRunning());
    QCOMPARE(device.metaObject()->className(), "MXXDevice");

    std::tr1::shared_ptr<Protocol> p(new SeqProtocol("A", &log));
    QVERIFY(!device.addProtocol(p)); // not connected
    QVERIFY(!device.addProtocol(std::tr1::shared_ptr<Protocol>()));
    QVERIFY(!device.protocol(0));
    QVERIFY(!p->isBound());
    QVERIFY(!p->closeConnection());

    QSignalSpy disconnected(&device, &MXXDevice::disconnected);
    device.setName("Panel 1");
    QCOMPARE(device.name(), QStringLiteral("Panel 1"));
    device.disconnectDevice(); // no connection: nothing emitted, name cleared
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(device.name(), QStringLiteral("Unknown"));

    // Strings the library refuses: false, nothing printed or emitted.
    QSignalSpy error(&device, &MXXDevice::connectionError);
    QVERIFY(!device.connectDevice(QString()));
    QVERIFY(!device.connectDevice("XXXX/nothing"));
    QVERIFY(!device.connectDevice("NETW/127.0.0.1/4444")); // time-out missing
    QCOMPARE(device.handle(), -1);
    QVERIFY(device.connectionString().isEmpty());
    QTest::qWait(50);
    QCOMPARE(error.count(), 0);

    // The base protocol: bind/unbind signals, receiveData refuses everything.
    QSignalSpy bindState(p.get(), &Protocol::bindStateChanged);
    p->Protocol::bind(7, nullptr);
    QVERIFY(p->isBound());
    p->Protocol::unbind();
    QCOMPARE(bindState.count(), 2);
    QCOMPARE(bindState[0][0].toBool(), true);
    QCOMPARE(bindState[1][0].toBool(), false);
    QCOMPARE(p->handle(), -1);
    QVariant invalid;
    QVERIFY(!p->Protocol::receiveData(invalid));
}

void TestMXXDevice::connectBurstPeerClose()
{
    constexpr quint32 kCount = 500;
    MXXDevice device;
    logSignals(device);
    std::tr1::shared_ptr<SeqProtocol> a(new SeqProtocol("A", &log));
    std::tr1::shared_ptr<SeqProtocol> b(new SeqProtocol("B", &log));

    StdoutCapture capture;
    const bool ok = connectAndWait(device);
    QByteArray console;
    if (!ok)
        console = capture.finish();
    QVERIFY(ok);
    QCOMPARE(device.type(), 23);
    QVERIFY(device.handle() > 0);
    QCOMPARE(device.connectionString(), netString(port));
    QCOMPARE(device.name(), QStringLiteral("127.0.0.1"));

    QVERIFY(device.addProtocol(a));
    QVERIFY(device.addProtocol(b));
    QVERIFY(!device.addProtocol(a)); // already bound
    QCOMPARE(device.protocolCount(), 2);
    QCOMPARE(device.protocol(0).get(), a.get());
    QCOMPARE(a->handle(), device.handle());

    sendBurst(*dev, 0, kCount);
    dev->close_connection();

    QSignalSpy disconnected(&device, &MXXDevice::disconnected);
    const bool ended = disconnected.wait(kWaitMs) || disconnected.count() > 0;
    console = capture.finish();
    QVERIFY(ended);

    QCOMPARE(a->seqs, range(0, kCount));
    QCOMPARE(b->seqs, range(0, kCount));
    QCOMPARE(log, (QStringList{"connected", "A bind", "B bind", "A unbind after 500",
                               "B unbind after 500", "disconnected"}));
    QVERIFY(!a->isBound());
    QCOMPARE(device.protocolCount(), 0);
    QCOMPARE(device.type(), 0);
    QCOMPARE(device.handle(), -1);
    QVERIFY(device.connectionString().isEmpty());
    QVERIFY(!device.workerThread()->isRunning());

    const QByteArray expected = "connected " + netString(port).toUtf8() + "\ndisconnected "
                                + netString(port).toUtf8() + "\n";
    QCOMPARE(console, expected);
}

void TestMXXDevice::nestedEventLoopKeepsOrder()
{
    constexpr quint32 kCount = 200;
    MXXDevice device;
    logSignals(device);
    std::tr1::shared_ptr<SeqProtocol> a(new SeqProtocol("A", &log));
    std::tr1::shared_ptr<SeqProtocol> b(new SeqProtocol("B", &log));
    QVERIFY(connectAndWait(device));
    QVERIFY(device.addProtocol(a));
    QVERIFY(device.addProtocol(b));

    int boundAfterNested = -1;
    a->onMessage = [&](quint32 seq) {
        if (seq != 5)
            return;
        // The rest of the burst and the end of the connection arrive while
        // this receiver runs its own event loop.
        dev->close_connection();
        QEventLoop loop;
        QTimer::singleShot(700, &loop, &QEventLoop::quit);
        loop.exec();
        boundAfterNested = device.protocolCount();
        log << "nested loop done";
    };
    sendBurst(*dev, 0, kCount);

    QTRY_VERIFY_WITH_TIMEOUT(log.contains("disconnected"), kWaitMs);
    QCOMPARE(boundAfterNested, 2);
    QCOMPARE(a->seqs, range(0, kCount));
    QCOMPARE(b->seqs, range(0, kCount));
    QCOMPARE(log, (QStringList{"connected", "A bind", "B bind", "nested loop done",
                               "A unbind after 200", "B unbind after 200", "disconnected"}));
}

void TestMXXDevice::eventGuardHoldsEverything()
{
    constexpr quint32 kCount = 200;
    MXXDevice device;
    logSignals(device);
    std::tr1::shared_ptr<SeqProtocol> a(new SeqProtocol("A", &log));
    QVERIFY(connectAndWait(device));
    QVERIFY(device.addProtocol(a));

    sendBurst(*dev, 0, kCount);
    dev->close_connection();
    // Keep the guard raised until the whole burst and the end have arrived
    // (the instrument closes only after writing everything).
    QElapsedTimer t;
    t.start();
    while (dev->open_connection_count() > 0 && t.elapsed() < kWaitMs)
        EventGuard::processEvents();
    for (int i = 0; i < 5; ++i)
        EventGuard::processEvents();
    QVERIFY(!EventGuard::isBusy());
    QVERIFY(a->seqs.isEmpty());
    QVERIFY(!log.contains("disconnected"));

    // Lowered: everything comes, oldest first, without another message.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("disconnected"), kWaitMs);
    QVERIFY(!a->deliveredUnderGuard);
    QCOMPARE(a->seqs, range(0, kCount));
    QCOMPARE(log, (QStringList{"connected", "A bind", "A unbind after 200", "disconnected"}));
}

void TestMXXDevice::staleConnectionIgnored()
{
    MXXDevice device;
    logSignals(device);
    std::tr1::shared_ptr<SeqProtocol> a(new SeqProtocol("A", &log));
    QVERIFY(connectAndWait(device));
    QVERIFY(device.addProtocol(a));
    const int oldId = device.handle();

    device.disconnectDevice(); // disconnected() on return
    QCOMPARE(log.last(), QStringLiteral("disconnected"));
    QCOMPARE(device.handle(), -1);
    QVERIFY(dev->wait_connections(1, kWaitMs));

    QVERIFY(connectAndWait(device));
    const int newId = device.handle();
    QVERIFY(newId != oldId);
    QVERIFY(device.addProtocol(a));

    // Late traffic of the first connection: a message and a state change.
    std::tr1::shared_ptr<TestSeqRecord> stale(new TestSeqRecord{999, 0});
    QVERIFY(detail::postDeviceEvent(device.callbackOwner(), oldId, 23, QVariant::fromValue(stale)));
    detail::onDeviceConnected(oldId, nullptr, 77, device.callbackOwner());
    dev->send(seqFrame(1));

    QTRY_COMPARE_WITH_TIMEOUT(a->seqs.size(), 1, kWaitMs);
    QTest::qWait(100);
    QCOMPARE(a->seqs, QList<quint32>{1});
    QCOMPARE(device.type(), 23);
    QCOMPARE(device.handle(), newId);
    QCOMPARE(log.count("connected"), 2);
    QCOMPARE(log.count("disconnected"), 1);
}

void TestMXXDevice::connectWhileOpenRefused()
{
    MXXDevice device;
    QVERIFY(connectAndWait(device));
    const int id = device.handle();
    QVERIFY(!device.connectDevice(netString(port)));
    QCOMPARE(device.handle(), id);
    QCOMPARE(device.type(), 23);
    QTest::qWait(100);
    QCOMPARE(dev->connection_count(), 1);
}

void TestMXXDevice::destroyedWhileStreaming()
{
    for (int round = 0; round < 3; ++round) {
        MXXDevice* device = new MXXDevice;
        std::tr1::shared_ptr<SeqProtocol> a(new SeqProtocol("A", nullptr));
        QVERIFY(connectAndWait(*device));
        QVERIFY(device->addProtocol(a));
        const int periodic = dev->start_periodic(seqFrame(7), 1);
        QTRY_VERIFY_WITH_TIMEOUT(a->seqs.size() > 20, kWaitMs);
        delete device; // messages still arriving and queued
        QTest::qWait(50);
        dev->stop_periodic(periodic);
        QVERIFY(!a->isBound());
    }
}

void TestMXXDevice::deferredDeleteFromReceiver()
{
    QPointer<MXXDevice> device = new MXXDevice;
    std::tr1::shared_ptr<SeqProtocol> a(new SeqProtocol("A", nullptr));
    QVERIFY(connectAndWait(*device));
    QVERIFY(device->addProtocol(a));
    a->onMessage = [&](quint32 seq) {
        if (seq == 3 && device)
            device->deleteLater();
    };
    sendBurst(*dev, 0, 50);
    QTRY_VERIFY_WITH_TIMEOUT(device.isNull(), kWaitMs);
    QVERIFY(a->seqs.size() >= 4);
    QCOMPARE(a->seqs.mid(0, 4), range(0, 4));
}

void TestMXXDevice::refusedPortGivesConnectionError()
{
    const int closed = closedLoopbackPort();
    QVERIFY(closed > 0);
    MXXDevice device;
    logSignals(device);
    QSignalSpy error(&device, &MXXDevice::connectionError);
    StdoutCapture capture;
    const bool accepted = device.connectDevice(netString(closed));
    const bool reported = accepted && (error.wait(kWaitMs) || error.count() > 0);
    const QByteArray console = capture.finish();
    QVERIFY(accepted);
    QVERIFY(reported);
    QCOMPARE(device.handle(), -1);
    QCOMPARE(device.type(), 0);
    QCOMPARE(log, QStringList{"connection error"});
    QCOMPARE(console, "connection error " + netString(closed).toUtf8() + "\n");
    // Idle again: a new connection may be opened.
    QVERIFY(connectAndWait(device));
}

void TestMXXDevice::identificationOff()
{
    MXXDevice device;
    device.setIdentify(false);
    QVERIFY(!device.identify());
    dev->set_identity({.silent = true});
    QVERIFY(connectAndWait(device));
    QCOMPARE(device.type(), 9999);
    std::tr1::shared_ptr<SeqProtocol> a(new SeqProtocol("A", nullptr));
    QVERIFY(device.addProtocol(a));
    // Unidentified, the device object reports the connection as soon as the
    // socket is connected, which may be before the instrument accepted it.
    QVERIFY(dev->wait_connections(1, kWaitMs));
    dev->send(seqFrame(11));
    QTRY_COMPARE_WITH_TIMEOUT(a->seqs, QList<quint32>{11}, kWaitMs);
    QCOMPARE(dev->count(8007), size_t(0)); // never probed
}

void TestMXXDevice::silentDeviceNeverConnects()
{
    dev->set_identity({.silent = true});
    MXXDevice device;
    logSignals(device);
    QSignalSpy disconnected(&device, &MXXDevice::disconnected);
    QVERIFY(device.connectDevice(netString(port)));
    QVERIFY(disconnected.wait(kWaitMs) || disconnected.count() > 0);
    QCOMPARE(log, QStringList{"disconnected"});
    QCOMPARE(device.type(), 0);
    QCOMPARE(device.handle(), -1);
    QVERIFY(dev->count(8007) >= 2); // probed before giving up
}

void TestMXXDevice::workerRestartsOnReconnect()
{
    MXXDevice device;
    Poller* poller = new Poller(device.workerThread());
    QTRY_VERIFY_WITH_TIMEOUT(poller->ticks.load() > 2, kWaitMs);

    QVERIFY(connectAndWait(device));
    device.disconnectDevice();
    QVERIFY(!device.workerThread()->isRunning());
    const int stopped = poller->ticks.load();
    QTest::qWait(50);
    QCOMPARE(poller->ticks.load(), stopped);

    QVERIFY(connectAndWait(device));
    QVERIFY(device.workerThread()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(poller->ticks.load() > stopped + 2, kWaitMs);
    device.disconnectDevice();
    delete poller; // its thread has stopped
}

// A window that reconnects straight from its disconnected() slot (connected
// directly) keeps the new connection: the disconnect that emitted the signal
// must not forget the handle the slot has just opened.
void TestMXXDevice::reconnectFromDisconnectedSlot()
{
    MXXDevice device;
    QVERIFY(connectAndWait(device));
    const int first = device.handle();

    QSignalSpy connected(&device, &MXXDevice::connected);
    bool reopened = false;
    const QString again = QStringLiteral("NETW/127.0.0.1/%1/1000").arg(port);
    connect(&device, &MXXDevice::disconnected, this, [&] {
        if (!reopened)
            reopened = device.connectDevice(again);
    });
    device.disconnectDevice();
    QVERIFY(reopened);
    QVERIFY(device.handle() != -1);
    QVERIFY(device.handle() != first);
    QVERIFY(connected.count() > 0 || connected.wait(kWaitMs));
    QCOMPARE(device.type(), 23);
    QCOMPARE(device.connectionString(), again);
    device.disconnectDevice();
}

// The same reconnecting slot while the device object is being destroyed:
// the destructor's disconnected() must not open a connection that nothing
// would ever close, nor touch the link it has already switched off.
void TestMXXDevice::reconnectRefusedWhileDestroyed()
{
    MXXDevice* device = new MXXDevice;
    QVERIFY(connectAndWait(*device));
    int attempts = 0;
    bool reopened = false;
    const QString again = QStringLiteral("NETW/127.0.0.1/%1/1000").arg(port);
    connect(device, &MXXDevice::disconnected, this, [&] {
        ++attempts;
        reopened = device->connectDevice(again);
    });
    delete device;
    QCOMPARE(attempts, 1);
    QVERIFY(!reopened);
}

void TestMXXDevice::transferReachesItsProtocolClass()
{
    MXXDevice device;
    QVERIFY(connectAndWait(device));
    std::tr1::shared_ptr<SeqProtocol> first(new SeqProtocol("A", nullptr, 219));
    std::tr1::shared_ptr<TransferProtocol> transfer(new TransferProtocol);
    QVERIFY(device.addProtocol(first));
    QVERIFY(device.addProtocol(transfer));
    for (int i = 0; i < 3; ++i)
        dev->send({.command = 9003, .payload = std::vector<uint8_t>(20, 1)});
    dev->send(seqFrame(1)); // ordered behind the chunks on the same connection
    QTRY_COMPARE_WITH_TIMEOUT(first->seqs.size(), 1, kWaitMs);
    QCOMPARE(transfer->chunks.load(), 3);
    QCOMPARE(transfer->bytes.load(), 60);
}

void TestMXXDevice::shortPayloadReadsZero()
{
    MXXDevice device;
    std::tr1::shared_ptr<SeqProtocol> a(new SeqProtocol("A", nullptr));
    QVERIFY(connectAndWait(device));
    QVERIFY(device.addProtocol(a));
    // A full record, then one whose payload stops after two bytes: the
    // reader's buffer still holds the first frame's bytes behind it.
    dev->send({.command = kSeqMessage, .payload = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}});
    dev->send({.command = kSeqMessage, .payload = {2, 0}});
    dev->send({.command = kSeqMessage, .payload = {}});
    QTRY_COMPARE_WITH_TIMEOUT(a->seqs.size(), 3, kWaitMs);
    QCOMPARE(a->seqs, (QList<quint32>{1, 2, 0}));
    QCOMPARE(a->spares, (QList<quint32>{0xFFFFFFFFu, 0, 0}));
}

void TestMXXDevice::consoleMasksBluetoothPin()
{
    const QString bt = QStringLiteral("BLTH/00:11:22:33:44:55/1/4321/1000/16769104/Meter");
    const QByteArray shown = "BLTH/00:11:22:33:44:55/1/****/1000/16769104/Meter";
    LoopbackBluetooth::instrument = dev;
    MXXDevice device;
    logSignals(device);

    StdoutCapture capture;
    QSignalSpy connected(&device, &MXXDevice::connected);
    const bool opened = device.connectDevice(bt) && (connected.wait(kWaitMs) || connected.count() > 0);
    const QString name = device.name();
    device.disconnectDevice();
    LoopbackBluetooth::refuse = true;
    QSignalSpy error(&device, &MXXDevice::connectionError);
    const bool refused = device.connectDevice(bt) && (error.wait(kWaitMs) || error.count() > 0);
    LoopbackBluetooth::refuse = false;
    LoopbackBluetooth::instrument = nullptr;
    const QByteArray console = capture.finish();

    QVERIFY(opened);
    QVERIFY(refused);
    QCOMPARE(name, QStringLiteral("Meter"));
    QCOMPARE(log, (QStringList{"connected", "disconnected", "connection error"}));
    QCOMPARE(console, "connected " + shown + "\ndisconnected " + shown + "\nconnection error " + shown + "\n");
    QVERIFY(!console.contains("4321"));
}

void TestMXXDevice::destroyedBeforeStuckThreadEnds()
{
    // The connection's thread is stuck in the platform's connect for longer
    // than the 5 s that closing waits for it. The device object is gone by
    // the time the thread reports; the report must reach nothing.
    constexpr int kStuckMs = 6500;
    LoopbackBluetooth::instrument = dev;
    LoopbackBluetooth::stuckMs = kStuckMs;
    QElapsedTimer t;
    t.start();
    {
        MXXDevice device;
        QVERIFY(device.connectDevice("BLTH/00:11:22:33:44:55/1/4321/1000/16769104/Meter"));
        QTest::qWait(100);
    } // closes (gives up joining after 5 s) and destroys the device object
    MXXDevice next; // a new object may take the freed memory
    QSignalSpy nextError(&next, &MXXDevice::connectionError);
    QSignalSpy nextConnected(&next, &MXXDevice::connected);
    while (t.elapsed() < kStuckMs + 1500)
        QTest::qWait(100);
    LoopbackBluetooth::stuckMs = 0;
    LoopbackBluetooth::instrument = nullptr;
    QCOMPARE(nextError.count(), 0);
    QCOMPARE(nextConnected.count(), 0);
    QCOMPARE(next.handle(), -1);
}

QTEST_GUILESS_MAIN(TestMXXDevice)
#include "tst_mxxdevice.moc"
