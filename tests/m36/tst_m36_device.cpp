// The whole road over TCP loopback for both families: MXXDevice connects to the fake
// instrument's M36 or M56 persona and is identified, the family's protocol is bound, the
// message mask starts status, totals and spectra (M56 also an on-the-fly assay spectrum),
// recording and the status read reach the device, a stored object is read in chunks with the
// family's long time-outs in the frames' parameter fields, and an M36 and an M56 device get
// byte-identical frames for the same calls.
#include <QtTest>

#include <memory>
#include <vector>

#include "devlink/comm.h"
#include "device/MXXDevice.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M56Protocol.h"
#include "support_qt/device_link.h"

namespace {

constexpr int kWaitMs = 10000;

using Bytes = std::vector<uint8_t>;

// One device of a family over loopback, its protocol added as a window would.
struct Rig {
    fake::FakeInstrument instrument;
    MXXDevice device;
    std::tr1::shared_ptr<Protocol> protocol;

    bool start(int family)
    {
        const int port = instrument.listen();
        if (port <= 0 || !instrument.use_persona(family == 36 ? "M36" : "M56"))
            return false;
        if (family == 36)
            protocol.reset(new M36Protocol);
        else
            protocol.reset(new M56Protocol);
        return connectOverLoopback(device, port, kWaitMs) && device.addProtocol(protocol);
    }
    M36Commands& commands()
    {
        if (auto* m36 = qobject_cast<M36Protocol*>(protocol.get()))
            return *m36;
        return *qobject_cast<M56Protocol*>(protocol.get());
    }
    // A spy on the protocol's signal of this name.
    std::unique_ptr<QSignalSpy> spy(const char* name)
    {
        const QMetaObject* mo = protocol->metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (mo->method(i).name() == name)
                return std::make_unique<QSignalSpy>(protocol.get(), mo->method(i));
        return nullptr;
    }
    // The parameter field of the last frame of a command the device received.
    int parameterOf(int command) const
    {
        const auto frames = instrument.received(command);
        return frames.empty() ? -1 : frames.back().frame.parameter;
    }
};

quint32 le32At(const Bytes& b, std::size_t off)
{
    return b.size() < off + 4 ? 0 : wire::readLE<quint32>(b.data() + off);
}

} // namespace

// Receives by text signature, queued, as the windows do.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int statuses = 0;
public slots:
    void onM36Status(std::tr1::shared_ptr<M36_status_data>) { ++statuses; }
    void onM56Status(std::tr1::shared_ptr<M56_status_data>) { ++statuses; }
};

class TestM36Device : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shutdown(); }

    void identifiedAndBound_data() { families(); }
    void identifiedAndBound();
    void maskStartsStatusTotalsSpectra_data() { families(); }
    void maskStartsStatusTotalsSpectra();
    void messagesOfOtherFamiliesReachNothing_data() { families(); }
    void messagesOfOtherFamiliesReachNothing();
    void recordingAndStatusRead_data() { families(); }
    void recordingAndStatusRead();
    void storedObjectWithLongTimeouts_data() { families(); }
    void storedObjectWithLongTimeouts();
    void refusalsAnswerBeforeTheTimeouts_data() { families(); }
    void refusalsAnswerBeforeTheTimeouts();
    void sameFramesOnTheWire();

private:
    static void families()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("M36") << 36;
        QTest::newRow("M56") << 56;
    }
};

void TestM36Device::identifiedAndBound()
{
    QFETCH(int, family);
    Rig rig;
    QVERIFY(rig.start(family));
    QCOMPARE(rig.device.type(), family == 36 ? 15 : 21);
    QVERIFY(rig.protocol->isBound());
    QCOMPARE(rig.protocol->handle(), rig.device.handle());
    QCOMPARE(rig.protocol->type(), rig.device.type());
}

void TestM36Device::maskStartsStatusTotalsSpectra()
{
    QFETCH(int, family);
    Rig rig;
    QVERIFY(rig.start(family));
    auto status = rig.spy("statusData");
    auto total = rig.spy("totalData");
    auto spectrum = rig.spy("spectrumData");
    auto assay = rig.spy("assaySpectrumData");
    Receiver receiver;
    const char* statusSignal = family == 36 ? SIGNAL(statusData(std::tr1::shared_ptr<M36_status_data>))
                                            : SIGNAL(statusData(std::tr1::shared_ptr<M56_status_data>));
    const char* statusSlot = family == 36 ? SLOT(onM36Status(std::tr1::shared_ptr<M36_status_data>))
                                          : SLOT(onM56Status(std::tr1::shared_ptr<M56_status_data>));
    QVERIFY(QObject::connect(rig.protocol.get(), statusSignal, &receiver, statusSlot,
                             Qt::QueuedConnection));

    QVERIFY(rig.commands().setDataMask(0xFFFF));
    QCOMPARE(rig.instrument.received(8016).at(0).frame.payload, (Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
    const int spectra = family == 56 ? 1 : 0;
    QTRY_VERIFY_WITH_TIMEOUT(status->count() == 1 && total->count() == 1 && spectrum->count() == 1
                                 && assay->count() == spectra,
                             kWaitMs);

    const unsigned char* s = family == 36
        ? status->at(0).at(0).value<std::tr1::shared_ptr<M36_status_data>>()->bytes
        : status->at(0).at(0).value<std::tr1::shared_ptr<M56_status_data>>()->bytes;
    QCOMPARE(s[199], uint8_t(0x5A));
    const unsigned char* t = family == 36
        ? total->at(0).at(0).value<std::tr1::shared_ptr<M36_total_data>>()->bytes
        : total->at(0).at(0).value<std::tr1::shared_ptr<M56_total_data>>()->bytes;
    QCOMPARE(wire::readLE<quint32>(t), 1234u);
    QCOMPARE(t[61], uint8_t(0x3E));

    const auto sp = spectrum->at(0).at(0).value<std::tr1::shared_ptr<Spectrum>>();
    QVERIFY(sp);
    QCOMPARE(sp->spectrumType(), 1);
    QCOMPARE(int(sp->size()), 1024);
    QCOMPARE(sp->data().at(1023), quint32(1023 % 97));
    QCOMPARE(sp->fwhmCs137(), family == 36 ? 6.5f : 650.0f);
    QCOMPARE(sp->deviceFloat1(), 1.5f);
    QCOMPARE(sp->deviceFloat2(), 2.5f);
    QCOMPARE(sp->clockTime(), 1000ull);
    QCOMPARE(sp->liveTime(), 990ull);
    QCOMPARE(sp->totalCount(), 4660u);
    if (family == 56) {
        QCOMPARE(sp->deviceFloats()[1], 0.5f);
        const auto onfly = assay->at(0).at(0).value<std::tr1::shared_ptr<Spectrum>>();
        QCOMPARE(onfly->spectrumType(), 3);
        QCOMPARE(onfly->deviceFloats()[2], 0.75f);
    }
    QTRY_COMPARE_WITH_TIMEOUT(receiver.statuses, 1, kWaitMs);
}

void TestM36Device::messagesOfOtherFamiliesReachNothing()
{
    QFETCH(int, family);
    Rig rig;
    QVERIFY(rig.start(family));
    const QMetaObject* mo = rig.protocol->metaObject();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        spies.emplace_back(new QSignalSpy(rig.protocol.get(), mo->method(i)));
    auto cs = rig.spy("csStabResultsData");

    Bytes code7(126 + 16, 0);
    code7[0] = 7;
    code7[2] = 4;
    for (int id : {10001, 10003, 10004, 10008, 10010, 10011, 10016, 10018})
        rig.instrument.send({.command = uint16_t(id), .payload = Bytes(50, 1)});
    rig.instrument.send({.command = 10002, .payload = code7}); // code 7 means nothing here
    if (family == 36)
        rig.instrument.send({.command = 10017, .payload = code7}); // not an M36 message
    rig.instrument.send({.command = 10015, .payload = {9, 0, 0, 0}}); // marks the end
    QTRY_COMPARE_WITH_TIMEOUT(cs->count(), 1, kWaitMs);
    int emitted = 0;
    for (const auto& spy : spies)
        emitted += spy->count();
    QCOMPARE(emitted, 1); // the end mark alone
    QCOMPARE(cs->at(0).at(0).toInt(), 9);
}

void TestM36Device::recordingAndStatusRead()
{
    QFETCH(int, family);
    Rig rig;
    QVERIFY(rig.start(family));
    auto status = rig.spy("statusData");
    QVERIFY(rig.commands().setDataRecording(1));
    QCOMPARE(rig.instrument.received(8311).back().frame.payload, (Bytes{1, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(status->count(), 1, kWaitMs);

    Bytes reply(200, 0xEE);
    QVERIFY(rig.commands().readStatus(reply.data()));
    QCOMPARE(le32At(reply, 0), 1u);
    QCOMPARE(reply[199], uint8_t(0x5A));
    QVERIFY(rig.commands().restart()); // waits for its reply like every method
}

void TestM36Device::storedObjectWithLongTimeouts()
{
    QFETCH(int, family);
    Rig rig;
    QVERIFY(rig.start(family));
    Bytes buffer(20000 + 16, 0xCC);
    int out1 = 0, out2 = 0, out3 = 0, read = -1;
    QVERIFY(rig.commands().readFile(2, 0, 0, 0, 0, 0, &out1, &out2, &out3, buffer.data(), 20000,
                                    &read));
    QCOMPARE(read, 20000);
    QCOMPARE(out1, 20000);
    QCOMPARE(out2, 2);
    QCOMPARE(out3, 3);
    for (int i = 0; i < 20000; ++i)
        QCOMPARE(buffer[std::size_t(i)], uint8_t(i % 251));
    QCOMPARE(buffer[20000], uint8_t(0xCC));
    QCOMPARE(rig.instrument.count(8412), std::size_t(4)); // three chunks and the end

    // The time-outs travel in the parameter fields: 60000 and 50000 as they are, 80000 cut to
    // its low 16 bits.
    QCOMPARE(rig.parameterOf(8410), 60000);
    QCOMPARE(rig.parameterOf(8411), 14464);
    QCOMPARE(rig.parameterOf(8412), 50000);

    // The same object does not fit a smaller buffer: refused, nothing past it written.
    Bytes small(10000 + 16, 0xCC);
    QVERIFY(!rig.commands().readFile(2, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, small.data(),
                                     10000, &read));
    QCOMPARE(read, 0);
    QCOMPARE(small[10000], uint8_t(0xCC));
}

void TestM36Device::refusalsAnswerBeforeTheTimeouts()
{
    QFETCH(int, family);
    Rig rig;
    QVERIFY(rig.start(family));
    QElapsedTimer timer;
    timer.start();
    int out1 = 5, read = 5;
    Bytes buffer(100);
    // An object the device does not have: the selection is refused at once.
    QVERIFY(!rig.commands().readFile(9, 0, 0, 0, 0, 0, &out1, nullptr, nullptr, buffer.data(), 100,
                                     &read));
    QCOMPARE(out1, 0);
    QCOMPARE(read, 5); // a failed selection leaves it as it was
    QCOMPARE(rig.parameterOf(8411), 14464);

    // Refused commands with long time-outs: the frame says the time-out, the answer comes at
    // once.
    rig.instrument.on_command(8312, {.refuse = true});
    rig.instrument.on_command(8520, {.status = 1});
    QVERIFY(!rig.commands().write8312(1, 2, 3, 4));
    QCOMPARE(rig.parameterOf(8312), 60000);
    QVERIFY(!rig.commands().exec8520());
    QCOMPARE(rig.parameterOf(8520), 10000);
    QVERIFY(timer.elapsed() < 10000); // none of the long waits ran out
}

// An M36 and an M56 device get byte-identical frames for the same calls.
void TestM36Device::sameFramesOnTheWire()
{
    Rig m36, m56;
    QVERIFY(m36.start(36));
    QVERIFY(m56.start(56));
    Bytes record(14444, 0x5B);
    Bytes reply(14444);
    quint32 status = 0;
    const std::vector<std::function<bool(M36Commands&)>> calls = {
        [](M36Commands& c) { return c.setDataMask(0x1234); },
        [](M36Commands& c) { return c.write8320(7, "text"); },
        [](M36Commands& c) { return c.write8436("a", "b", "c", "d", "e"); },
        [&](M36Commands& c) { return c.query8353("N1", 1, 3, reply.data(), &status); },
        [&](M36Commands& c) { return c.write8481(record.data()); },
        [&](M36Commands& c) { return c.query8480(reply.data(), 2); },
        [](M36Commands& c) { return c.write8570(9); },
        [](M36Commands& c) { return c.exec8314(); },
        [&](M36Commands& c) { return c.getDateTime(reply.data()); },
    };
    for (const auto& call : calls) {
        QVERIFY(call(m36.commands()));
        QVERIFY(call(m56.commands()));
    }
    auto commandsOnly = [](const std::vector<fake::Request>& frames) {
        std::vector<Bytes> out;
        for (const fake::Request& r : frames)
            if (r.frame.command != 8007 && r.frame.command != 1109 && r.frame.command != 1001)  // probes
                out.push_back(r.bytes);
        return out;
    };
    const auto a = commandsOnly(m36.instrument.received());
    const auto b = commandsOnly(m56.instrument.received());
    QCOMPARE(a.size(), calls.size());
    QVERIFY(a == b);
}

QTEST_GUILESS_MAIN(TestM36Device)
#include "tst_m36_device.moc"
