// The road over TCP loopback: MXXDevice connects to the fake instrument's M34 persona, is
// identified as an M34 and binds M34Protocol; the mask starts status, totals and a spectrum
// (floats swapped, last channel cleared); tags and records reach their signals and the ids the
// family has no handler for reach none; recording and the status read work; a stored object
// is read in chunks, also from a device that stops mid-way.
#include <QtTest>

#include <cstring>
#include <vector>

#include "devlink/comm.h"
#include "device/MXXDevice.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M34Protocol.h"
#include "support/le_bytes.h"
#include "support_qt/device_link.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int kObjectSize = 20000;

using Bytes = std::vector<uint8_t>;

uint8_t objectByte(int i)
{
    return uint8_t(i * 31 % 251);
}

} // namespace

// Receives by text signature, queued, as a window would.
class Receiver : public QObject
{
    Q_OBJECT
public:
    std::tr1::shared_ptr<M34_status> status;
public slots:
    void onStatus(std::tr1::shared_ptr<M34_status> s) { status = s; }
};

class TestM34Device : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shutdown(); }
    void init();
    void cleanup();

    void identifiedAndBound();
    void maskStartsStatusTotalsSpectrum();
    void messagesOverTheWire();
    void recordingAndStatus();
    void storedObject();
    void deviceStopsMidTransfer();

private:
    fake::FakeInstrument* dev = nullptr;
    MXXDevice* device = nullptr;
    std::tr1::shared_ptr<M34Protocol> m34;
};

void TestM34Device::init()
{
    dev = new fake::FakeInstrument;
    const int port = dev->listen();
    QVERIFY(port > 0);
    QVERIFY(dev->use_persona("M34"));
    device = new MXXDevice;
    m34.reset(new M34Protocol);
    QVERIFY(connectOverLoopback(*device, port, kWaitMs));
    QVERIFY(device->addProtocol(m34));
}

void TestM34Device::cleanup()
{
    delete device;
    device = nullptr;
    m34.reset();
    delete dev;
    dev = nullptr;
}

void TestM34Device::identifiedAndBound()
{
    QCOMPARE(device->type(), 14);
    QVERIFY(m34->isBound());
    QCOMPARE(m34->handle(), device->handle());
}

void TestM34Device::maskStartsStatusTotalsSpectrum()
{
    QSignalSpy status(m34.get(), &M34Protocol::statusData);
    QSignalSpy total(m34.get(), &M34Protocol::totalData);
    QSignalSpy spectrum(m34.get(), &M34Protocol::spectrumData);
    Receiver receiver;
    QVERIFY(QObject::connect(m34.get(), SIGNAL(statusData(std::tr1::shared_ptr<M34_status>)),
                             &receiver, SLOT(onStatus(std::tr1::shared_ptr<M34_status>)),
                             Qt::QueuedConnection));

    QVERIFY(m34->setDataMask(0xFFFF));
    QCOMPARE(dev->received(8016).at(0).frame.payload, (Bytes{0xFF, 0xFF, 0, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(status.count() == 1 && total.count() == 1 && spectrum.count() == 1,
                             kWaitMs);

    const auto t = total.at(0).at(0).value<std::tr1::shared_ptr<M34_total_data>>();
    QVERIFY(t);
    QCOMPARE(t->bytes[0], uint8_t(1));
    QCOMPARE(t->bytes[41], uint8_t(42));

    const auto s = spectrum.at(0).at(0).value<std::tr1::shared_ptr<Spectrum>>();
    QVERIFY(s);
    QCOMPARE(s->spectrumType(), 1);
    QCOMPARE(int(s->size()), 1024);
    QCOMPARE(s->data().at(1022), 1022u % 97);
    QCOMPARE(s->data().at(1023), 0u); // the device's garbage is not shown
    QCOMPARE(s->deviceFloat1(), 1.5f);
    QCOMPARE(s->deviceFloat2(), 2.5f);
    QCOMPARE(s->fwhmCs137(), 6.5f);
    QCOMPARE(s->clockTime(), 1000ull);
    QCOMPARE(s->liveTime(), 990ull);
    QCOMPARE(s->totalCount(), 4660u);

    QTRY_VERIFY_WITH_TIMEOUT(receiver.status != nullptr, kWaitMs);
    QCOMPARE(receiver.status.get(),
             status.at(0).at(0).value<std::tr1::shared_ptr<M34_status>>().get());
}

void TestM34Device::messagesOverTheWire()
{
    QSignalSpy alarm(m34.get(), &M34Protocol::alarmData);
    QSignalSpy gamma(m34.get(), &M34Protocol::total20HzData);
    QSignalSpy light(m34.get(), &M34Protocol::lightSensorMonoData);
    QSignalSpy cs(m34.get(), &M34Protocol::csStabResultsData);
    QSignalSpy connman(m34.get(), &M34Protocol::connmanData);
    QSignalSpy assay(m34.get(), &M34Protocol::assayResultsData);
    QSignalSpy ident(m34.get(), &M34Protocol::identifyResultsData);
    QSignalSpy msg(m34.get(), &M34Protocol::messageData);
    QSignalSpy total(m34.get(), &M34Protocol::totalData);
    QSignalSpy spectra(m34.get(), &M34Protocol::accumulatedSpectrumData);

    // Ids without a handler in this family: no event at all.
    dev->send({.command = 10001, .payload = Bytes(42, 1)});
    dev->send({.command = 10008, .payload = Bytes(130, 1)});
    dev->send({.command = 10017, .payload = Bytes(676, 1)});
    dev->send({.command = 10018, .payload = le32(6)});
    dev->send({.command = 10004, .payload = le32(0xFFFFFFFF)});
    dev->send({.command = 10010, .payload = le32(3)});
    dev->send({.command = 10015, .payload = le32(5)});
    dev->send({.command = 10013, .payload = Bytes(638, 0x13)});
    dev->send({.command = 10014, .payload = Bytes(700, 0x14)}); // longer than the record
    dev->send({.command = 10009, .payload = Bytes(100, 0x09)}); // shorter than the record
    dev->send({.command = 10016, .payload = Bytes(259, 0x16)});
    dev->send({.command = 10011, .payload = le32(9)}); // last

    QTRY_COMPARE_WITH_TIMEOUT(alarm.count(), 1, kWaitMs);
    QCOMPARE(alarm.at(0).at(0).toInt(), 9);
    QCOMPARE(gamma.at(0).at(0).toInt(), -1);
    QCOMPARE(light.at(0).at(0).toInt(), 3);
    QCOMPARE(cs.at(0).at(0).toInt(), 5);
    QCOMPARE(connman.count(), 1);
    const auto c = connman.at(0).at(0).value<std::tr1::shared_ptr<M34_connman_data>>();
    QCOMPARE(c->bytes[637], uint8_t(0x13));
    QCOMPARE(assay.at(0).at(0).value<std::tr1::shared_ptr<M34_assay_results>>()->bytes[675],
             uint8_t(0x14));
    const auto id = ident.at(0).at(0).value<std::tr1::shared_ptr<M34_identify_results>>();
    QCOMPARE(id->bytes[99], uint8_t(0x09));
    QCOMPARE(id->bytes[100], uint8_t(0));
    QCOMPARE(msg.count(), 1);
    QCOMPARE(total.count(), 0);   // 10001 carried 42 bytes, but nothing handles it
    QCOMPARE(spectra.count(), 0); // nor 10008
    QCOMPARE(assay.count(), 1);   // 10017 is no assay message here
}

void TestM34Device::recordingAndStatus()
{
    QSignalSpy status(m34.get(), &M34Protocol::statusData);
    QVERIFY(m34->setDataRecording(1));
    QCOMPARE(dev->received(8311).at(0).frame.payload, (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, kWaitMs);
    M34_status record;
    QVERIFY(m34->readStatus(record.bytes));
    QCOMPARE(record.bytes[0], uint8_t(1));

    // A device that refuses: false.
    dev->on_command(8311, {.status = 3});
    QVERIFY(!m34->setDataRecording(0));
}

void TestM34Device::storedObject()
{
    std::vector<uint8_t> buffer(40000, 0);
    int size = -1, kind = -1, out3 = -1, read = -1;
    QVERIFY(m34->readFile(8, 1, 0, 0, 0, 0, &size, &kind, &out3, buffer.data(),
                          int(buffer.size()), &read));
    QCOMPARE(size, kObjectSize);
    QCOMPARE(kind, 8);
    QCOMPARE(out3, 0);
    QCOMPARE(read, kObjectSize);
    QCOMPARE(dev->count(8412), size_t(4)); // three with data, one empty
    for (int i = 0; i < kObjectSize; ++i)
        QCOMPARE(buffer[size_t(i)], objectByte(i));

    // An object the device does not have: refused, the values 0, bytesRead left alone.
    int o1 = 9, o2 = 9, o3 = 9, got = 9;
    QVERIFY(!m34->readFile(100, 1, 0, 0, 0, 0, &o1, &o2, &o3, buffer.data(),
                           int(buffer.size()), &got));
    QCOMPARE(o1 + o2 + o3, 0);
    QCOMPARE(got, 9);
}

void TestM34Device::deviceStopsMidTransfer()
{
    const std::string fault = "stop_after:1";
    dev->set_state("m34.fault", Bytes(fault.begin(), fault.end()));
    std::vector<uint8_t> buffer(40000, 0xCC);
    int size = 0, read = -1;
    QVERIFY(!m34->readFile(8, 1, 0, 0, 0, 0, &size, nullptr, nullptr, buffer.data(),
                           int(buffer.size()), &read));
    QCOMPARE(read, 0);
    QCOMPARE(size, kObjectSize); // the object was selected
    // The first chunk stays in the buffer, nothing after it.
    QCOMPARE(buffer[8169], objectByte(8169));
    QCOMPARE(buffer[8170], uint8_t(0xCC));
    QCOMPARE(dev->count(8412), size_t(2));

    // The same device answers again afterwards.
    dev->set_state("m34.fault", {});
    QVERIFY(m34->readFile(8, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, buffer.data(),
                          int(buffer.size()), &read));
    QCOMPARE(read, kObjectSize);
}

QTEST_MAIN(TestM34Device)
#include "tst_m34_device.moc"
