// The M50 poller against the fake instrument over TCP loopback: the unit
// groups each subnet value reads, a unit that does not answer (the groups
// after it are still read), a command of the GUI thread that lands only
// between two groups, a disconnect while polling followed by a reconnect
// (the poller of the old connection is gone, a new one answers), and the
// protocol bound again and again while its poller reads.
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

#include "devlink/comm.h"
#include "device/MXXDevice.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M50Protocol.h"
#include "support_qt/device_link.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int kCondStatus = 8303;
constexpr int kHmiStatus = 8301;
constexpr int kHeaterStatus = 8302;
constexpr int kEvapStatus = 8304;

// The unit a status record came from: the fake writes it into the first two
// bytes of every status reply.
template <class Record>
int unitOf(const Record& r)
{
    return r.bytes[0] | (r.bytes[1] << 8);
}

} // namespace

class TestM50Poller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shutdown(); }
    void init();
    void cleanup();

    void subnetGroups_data();
    void subnetGroups();
    void silentUnitDoesNotStopTheGroups();
    void singleUnitRequests();
    void guiCommandLandsBetweenGroups();
    void disconnectWhilePollingThenReconnect();
    void rebindWhilePolling_data();
    void rebindWhilePolling();

private:
    // The status reads the fake received, as "command@unit", in order.
    QStringList statusReads() const;
    void connectDevice();

    fake::FakeInstrument* dev = nullptr;
    MXXDevice* device = nullptr;
    std::tr1::shared_ptr<M50Protocol> m50;
    std::shared_ptr<std::atomic<int>> silentUnit;
    std::shared_ptr<std::atomic<int>> delayMs;
    QStringList results; // "hmi@unit" ..., in the order the protocol emitted them
    bool resultsOnGuiThread = true;
};

void TestM50Poller::init()
{
    dev = new fake::FakeInstrument;
    QVERIFY(dev->listen() > 0);
    silentUnit = std::make_shared<std::atomic<int>>(-1);
    delayMs = std::make_shared<std::atomic<int>>(0);
    // Each unit answers its status reads with a record that names it.
    const std::pair<int, std::size_t> reads[] = {
        {kCondStatus, 136}, {kHmiStatus, 54}, {kHeaterStatus, 152}, {kEvapStatus, 140}};
    for (const auto& [command, size] : reads) {
        fake::Rule rule;
        const auto silent = silentUnit;
        const auto delay = delayMs;
        rule.respond = [silent, delay, size = size](const fake::Request& request, fake::Frame& reply) {
            if (request.frame.parameter == silent->load())
                return false;
            if (const int ms = delay->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            reply.payload.assign(size, 0);
            reply.payload[0] = uint8_t(request.frame.parameter);
            reply.payload[1] = uint8_t(request.frame.parameter >> 8);
            return true;
        };
        dev->on_command(command, rule);
    }
    device = new MXXDevice;
    m50.reset(new M50Protocol);
    results.clear();
    resultsOnGuiThread = true;
    auto note = [this](const char* what, int unit) {
        results << QStringLiteral("%1@%2").arg(what).arg(unit, 0, 16);
        resultsOnGuiThread = resultsOnGuiThread && QThread::currentThread() == thread();
    };
    connect(m50.get(), &M50Protocol::statusCondData, this, [note](M50_cond_status s) { note("cond", unitOf(s)); });
    connect(m50.get(), &M50Protocol::statusHmiData, this, [note](M50_hmi_status s) { note("hmi", unitOf(s)); });
    connect(m50.get(), &M50Protocol::statusHeaterData, this,
            [note](M50_heater_status s) { note("heater", unitOf(s)); });
    connect(m50.get(), &M50Protocol::statusEvapData, this, [note](M50_evap_status s) { note("evap", unitOf(s)); });
    connectDevice();
}

void TestM50Poller::connectDevice()
{
    device->setIdentify(false);
    QVERIFY(connectOverLoopback(*device, dev->port(), kWaitMs));
    QVERIFY(device->addProtocol(m50));
    QVERIFY(m50->poller());
}

void TestM50Poller::cleanup()
{
    delete device;
    device = nullptr;
    m50.reset();
    delete dev;
    dev = nullptr;
}

QStringList TestM50Poller::statusReads() const
{
    QStringList out;
    for (const fake::Request& r : dev->received()) {
        const int c = r.frame.command;
        if (c == kCondStatus || c == kHmiStatus || c == kHeaterStatus || c == kEvapStatus)
            out << QStringLiteral("%1@%2").arg(c).arg(r.frame.parameter, 0, 16);
    }
    return out;
}

namespace {

QStringList groupReads(std::initializer_list<int> units)
{
    QStringList out;
    for (int u : units) {
        for (int c : {kHmiStatus, kHeaterStatus, kEvapStatus})
            out << QStringLiteral("%1@%2").arg(c).arg(u, 0, 16);
    }
    return out;
}

QStringList groupResults(std::initializer_list<int> units)
{
    QStringList out;
    for (int u : units) {
        for (const char* what : {"hmi", "heater", "evap"})
            out << QStringLiteral("%1@%2").arg(what).arg(u, 0, 16);
    }
    return out;
}

} // namespace

void TestM50Poller::subnetGroups_data()
{
    QTest::addColumn<int>("subnet");
    QTest::addColumn<QStringList>("reads");
    QTest::newRow("0x100") << 0x100 << groupReads({0x104, 0x304});
    QTest::newRow("0x200") << 0x200 << groupReads({0x204, 0x304});
    QTest::newRow("0x300") << 0x300 << groupReads({0x104, 0x204, 0x304});
    QTest::newRow("other bits ignored") << (0x100 | 0x4001) << groupReads({0x104, 0x304});
    QTest::newRow("neither bit") << 0x0C00 << QStringList();
}

void TestM50Poller::subnetGroups()
{
    QFETCH(int, subnet);
    QFETCH(QStringList, reads);
    QVERIFY(m50->requestHHEStatus(subnet));
    // A single read after the poll shows that the poll is over.
    QVERIFY(m50->requestCondStatus());
    QTRY_VERIFY_WITH_TIMEOUT(results.contains("cond@5"), kWaitMs);
    QCOMPARE(statusReads(), reads + QStringList{"8303@5"});
    QStringList expected;
    for (const QString& r : reads) {
        const int unit = r.section('@', 1).toInt(nullptr, 16);
        const int command = r.section('@', 0, 0).toInt();
        const char* what = command == kHmiStatus ? "hmi" : command == kHeaterStatus ? "heater" : "evap";
        expected << QStringLiteral("%1@%2").arg(what).arg(unit, 0, 16);
    }
    QCOMPARE(results, expected + QStringList{"cond@5"});
    QVERIFY(resultsOnGuiThread);
}

void TestM50Poller::silentUnitDoesNotStopTheGroups()
{
    silentUnit->store(0x204);
    QVERIFY(m50->requestHHEStatus(0x300));
    QVERIFY(m50->requestCondStatus());
    QTRY_VERIFY_WITH_TIMEOUT(results.contains("cond@5"), kWaitMs);
    // Each read of the silent unit is tried once and emits nothing.
    QCOMPARE(statusReads(), groupReads({0x104, 0x204, 0x304}) + QStringList{"8303@5"});
    QCOMPARE(results, groupResults({0x104, 0x304}) + QStringList{"cond@5"});
}

void TestM50Poller::singleUnitRequests()
{
    QVERIFY(m50->requestHmiStatus(0x17));
    QVERIFY(m50->requestHeaterStatus(0x18));
    QVERIFY(m50->requestEvapStatus(0x19));
    silentUnit->store(5);
    QVERIFY(m50->requestCondStatus());
    QVERIFY(m50->requestEvapStatus(0x1A));
    QTRY_VERIFY_WITH_TIMEOUT(results.contains("evap@1a"), kWaitMs);
    QCOMPARE(results, (QStringList{"hmi@17", "heater@18", "evap@19", "evap@1a"}));
}

// The poller gives up the protocol's mutex only between groups: a locked
// wrapper called meanwhile on the GUI thread goes out at a group boundary.
void TestM50Poller::guiCommandLandsBetweenGroups()
{
    delayMs->store(40);
    QVERIFY(m50->requestHHEStatus(0x300));
    QVERIFY(dev->wait_command(kHmiStatus, kWaitMs));
    M50_cond_status cond;
    QVERIFY(m50->readCondStatus(&cond));
    QCOMPARE(unitOf(cond), 5);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 9, kWaitMs);
    const QStringList reads = statusReads();
    QCOMPARE(reads.size(), 10);
    const qsizetype at = reads.indexOf("8303@5");
    // Never inside a group. The mutex is not fair, so the poller may take it
    // again first; the command then goes out after a later group.
    QVERIFY2(at == 3 || at == 6 || at == 9, qPrintable(reads.join(' ')));
    QStringList polled = reads;
    polled.removeAt(at);
    QCOMPARE(polled, groupReads({0x104, 0x204, 0x304}));
}

// A disconnect in the middle of a poll: the running group ends (its reads
// fail at once on the closed connection), the protocol is unbound and its
// poller deleted, and requests reach no one. After a reconnect a new poller
// reads the new connection.
void TestM50Poller::disconnectWhilePollingThenReconnect()
{
    delayMs->store(50);
    QPointer<detail::M50AsyncHandler> first = m50->poller();
    QVERIFY(m50->requestHHEStatus(0x300));
    QVERIFY(dev->wait_command(kHmiStatus, kWaitMs));
    device->disconnectDevice();
    QVERIFY(!m50->isBound());
    QVERIFY(!m50->poller());
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), kWaitMs);
    QVERIFY(!m50->requestHHEStatus(0x100));

    delayMs->store(0);
    const int before = int(statusReads().size());
    results.clear();
    connectDevice();
    QVERIFY(m50->poller() != first.data());
    QVERIFY(m50->requestHHEStatus(0x100));
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 6, kWaitMs);
    QCOMPARE(results, groupResults({0x104, 0x304}));
    QCOMPARE(statusReads().mid(before), groupReads({0x104, 0x304}));
}

// Bindings ended and made again while the worker thread runs and the poller
// is in the middle of its reads, many times over: no poller is a child of the
// worker thread object (which lives in the worker thread, while bind runs on
// the GUI thread), each poller is gone once its binding ended, the last one
// goes with the device object, and nothing a poller read for an ended
// binding reaches the protocol's receivers.
void TestM50Poller::rebindWhilePolling_data()
{
    QTest::addColumn<bool>("unbindFirst");
    QTest::newRow("unbind, then bind") << true;
    QTest::newRow("bind over the binding") << false;
}

void TestM50Poller::rebindWhilePolling()
{
    QFETCH(bool, unbindFirst);
    delayMs->store(1);
    const int handle = m50->handle();
    QList<QPointer<detail::M50AsyncHandler>> ended;
    for (int round = 0; round < 30; ++round) {
        QPointer<detail::M50AsyncHandler> poller = m50->poller();
        QVERIFY(poller);
        QVERIFY(!poller->parent());
        results.clear();
        for (int i = 0; i < 3; ++i)
            QVERIFY(m50->requestHHEStatus(0x300));
        QTRY_VERIFY_WITH_TIMEOUT(results.size() >= 2, kWaitMs);
        // More results arrive while the GUI thread does not look.
        QThread::msleep(10);
        if (unbindFirst)
            m50->unbind();
        m50->bind(handle, device->workerThread());
        ended << poller;
        results.clear();
        QTest::qWait(20);
        QVERIFY2(results.isEmpty(),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(results.join(' '))));
    }
    // Only the poller of the last binding answers.
    QVERIFY(m50->requestCondStatus());
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), kWaitMs);
    QCOMPARE(results, QStringList{"cond@5"});
    for (const auto& poller : ended)
        QTRY_VERIFY_WITH_TIMEOUT(poller.isNull(), kWaitMs);

    QPointer<detail::M50AsyncHandler> last = m50->poller();
    delete device;
    device = nullptr;
    QVERIFY(last.isNull());
}

QTEST_GUILESS_MAIN(TestM50Poller)
#include "tst_m50_poller.moc"
