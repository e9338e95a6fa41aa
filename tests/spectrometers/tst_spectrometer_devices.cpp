// The road over TCP loopback for the M30, M28 and M58 spectrometers: MXXDevice connects to
// the fake instrument's persona, identifies the family and binds M17Protocol and the
// family's protocol; the mask starts a status, totals and spectra (M28 also its accumulated
// one) with the persona's field values; recording changes the status; a stored object is
// read in chunks (M58's with its own chunk layout), and a device that stops mid-transfer,
// sends an oversize chunk or (M28) a nonzero selection parameter makes the read fail without
// running past the buffer.
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "devlink/comm.h"
#include "device/M17Protocol.h"
#include "device/MXXDevice.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M28Protocol.h"
#include "protocols/M30Protocol.h"
#include "protocols/M58Protocol.h"
#include "support/le_bytes.h"
#include "support_qt/device_link.h"

namespace {

constexpr int kWaitMs = 10000;

using Bytes = std::vector<uint8_t>;

// One connected instrument of a family with both protocols bound.
template <class P>
struct Connected {
    fake::FakeInstrument dev;
    MXXDevice device;
    std::tr1::shared_ptr<M17Protocol> m17{new M17Protocol};
    std::tr1::shared_ptr<P> protocol{new P};

    bool open(const char* persona)
    {
        const int port = dev.listen();
        return port > 0 && dev.use_persona(persona) && connectOverLoopback(device, port, kWaitMs)
               && device.addProtocol(m17) && device.addProtocol(protocol);
    }
};

template <class Record>
std::tr1::shared_ptr<Record> recordAt(const QSignalSpy& spy)
{
    return spy.isEmpty() ? std::tr1::shared_ptr<Record>()
                         : spy.at(0).at(0).value<std::tr1::shared_ptr<Record>>();
}

std::tr1::shared_ptr<Spectrum> spectrumAt(const QSignalSpy& spy)
{
    return recordAt<Spectrum>(spy);
}

// The stored object a persona serves: its kind, its size and byte i holding i % modulus.
struct StoredPersona {
    const char* prefix;
    int kind;
    int size;
    int modulus;
};

constexpr int kStoredCapacity = 18000;

// Connects to the persona, sets the fault of its stored-data read and reads the object with
// the family's protocol into buffer; outs receives size1 to size3 and bytesRead.
template <class P>
void readStored(const char* family, const StoredPersona& persona, const QByteArray& fault,
                Bytes& buffer, int (&outs)[4], bool& result)
{
    Connected<P> c;
    QVERIFY(c.open(family));
    const std::string prefix = persona.prefix;
    if (fault.startsWith("parameter:"))
        c.dev.set_state(prefix + ".select_parameter", le32(fault.mid(10).toUInt()));
    else if (!fault.isEmpty())
        c.dev.set_state(prefix + ".fault", Bytes(fault.begin(), fault.end()));
    result = c.protocol->readFile(persona.kind, 0, 0, 0, 0, 0, &outs[0], &outs[1], &outs[2],
                                  buffer.data(), kStoredCapacity, &outs[3]);
}

} // namespace

class TestSpectrometerDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shutdown(); }

    void m30Live();
    void m28Live();
    void storedObject_data();
    void storedObject();
};

void TestSpectrometerDevices::m30Live()
{
    Connected<M30Protocol> c;
    QVERIFY(c.open("M30"));
    QCOMPARE(c.device.type(), 12);
    QVERIFY(c.m17->isBound());
    QCOMPARE(c.protocol->handle(), c.device.handle());

    QSignalSpy status(c.protocol.get(), &M30Protocol::statusData);
    QSignalSpy total(c.protocol.get(), &M30Protocol::totalData);
    QSignalSpy spectrum(c.protocol.get(), &M30Protocol::spectrumData);
    QVERIFY(c.protocol->setDataMask(0xFFFF));
    QCOMPARE(c.dev.received(8016).at(0).frame.payload, (Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(status.count() == 1 && total.count() == 1 && spectrum.count() == 1,
                             kWaitMs);

    const auto st = recordAt<M30_status>(status);
    QCOMPARE(get32(Bytes(st->bytes, st->bytes + 8), 0), 0u);
    QCOMPARE(st->bytes[371], uint8_t(371 % 251));
    const auto t = recordAt<M30_total_data>(total);
    QCOMPARE(t->bytes[0], uint8_t(1));
    QCOMPARE(t->bytes[49], uint8_t(50));
    const auto s = spectrumAt(spectrum);
    QCOMPARE(s->spectrumType(), 1);
    QCOMPARE(int(s->size()), 512);
    QCOMPARE(s->data().at(511), 3u * 511);
    QCOMPARE(s->fwhmCs137(), 7.2f);
    QCOMPARE(s->sequenceNum(), 5u);
    QCOMPARE(s->clockTime(), 2000ull);
    QCOMPARE(s->liveTime(), 1990ull);
    QCOMPARE(s->totalCount(), 1234u);

    // Recording: 4 bytes, and the status it causes carries the new state.
    QVERIFY(c.protocol->setDataRecording(1));
    QCOMPARE(c.dev.received(8311).at(0).frame.payload, (Bytes{1, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 2, kWaitMs);
    QCOMPARE(status.at(1).at(0).value<std::tr1::shared_ptr<M30_status>>()->bytes[0], uint8_t(1));
    M30_status read;
    QVERIFY(c.protocol->readStatus(read.bytes));
    QCOMPARE(read.bytes[0], uint8_t(1));
}

void TestSpectrometerDevices::m28Live()
{
    Connected<M28Protocol> c;
    QVERIFY(c.open("M28"));
    QCOMPARE(c.device.type(), 11);
    QVERIFY(c.m17->isBound());
    QCOMPARE(c.protocol->handle(), c.device.handle());

    QSignalSpy status(c.protocol.get(), &M28Protocol::statusData);
    QSignalSpy total(c.protocol.get(), &M28Protocol::totalData);
    QSignalSpy spectrum(c.protocol.get(), &M28Protocol::spectrumData);
    QSignalSpy accumulated(c.protocol.get(), &M28Protocol::accSpectrumData);
    QVERIFY(c.protocol->setDataMask(0xFFFF));
    QCOMPARE(c.dev.received(8016).at(0).frame.payload, (Bytes{0xFF, 0xFF, 0, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(status.count() == 1 && total.count() == 1 && spectrum.count() == 1
                                 && accumulated.count() == 1,
                             kWaitMs);

    QCOMPARE(recordAt<M28_status>(status)->bytes[355], uint8_t(355 % 249));
    const auto t = recordAt<M28_total_data>(total);
    QCOMPARE(t->bytes[0], uint8_t(100));
    QCOMPARE(t->bytes[41], uint8_t(141));
    for (const QSignalSpy* spy : {&spectrum, &accumulated}) {
        const auto s = spectrumAt(*spy);
        QCOMPARE(int(s->size()), 256);
        QCOMPARE(s->data().at(255), 262u);
        QCOMPARE(s->fwhmCs137(), 61.5f);
        QCOMPARE(s->sequenceNum(), 3u);
        QCOMPARE(s->clockTime(), 3000ull);
        QCOMPARE(s->liveTime(), 2990ull);
        QCOMPARE(s->totalCount(), 70000u);
    }
    QCOMPARE(spectrumAt(spectrum)->spectrumType(), 1);
    QCOMPARE(spectrumAt(spectrum)->deviceValue(), 0u);
    QCOMPARE(spectrumAt(accumulated)->spectrumType(), 2);
    QCOMPARE(spectrumAt(accumulated)->deviceValue(), 0x2828u);

    // Recording: 8 bytes.
    QVERIFY(c.protocol->setDataRecording(1));
    QCOMPARE(c.dev.received(8311).at(0).frame.payload, (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 2, kWaitMs);
    QCOMPARE(status.at(1).at(0).value<std::tr1::shared_ptr<M28_status>>()->bytes[0], uint8_t(1));
}

void TestSpectrometerDevices::storedObject_data()
{
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("copied"); // object bytes that must be in the buffer
    QTest::addColumn<int>("size1");  // the first value the selection handed back

    QTest::newRow("M30 whole object") << QByteArray("M30") << QByteArray() << true << 12000 << 12000;
    QTest::newRow("M30 stops mid-transfer")
        << QByteArray("M30") << QByteArray("stop_after:1") << false << 8170 << 12000;
    QTest::newRow("M30 oversize chunk")
        << QByteArray("M30") << QByteArray("oversize_chunk") << false << 0 << 12000;
    QTest::newRow("M28 whole object") << QByteArray("M28") << QByteArray() << true << 9000 << 9000;
    QTest::newRow("M28 stops mid-transfer")
        << QByteArray("M28") << QByteArray("stop_after:1") << false << 8170 << 9000;
    QTest::newRow("M28 oversize chunk")
        << QByteArray("M28") << QByteArray("oversize_chunk") << false << 0 << 9000;
    QTest::newRow("M28 selection parameter 3")
        << QByteArray("M28") << QByteArray("parameter:3") << false << 0 << 0;
    QTest::newRow("M58 whole object") << QByteArray("M58") << QByteArray() << true << 17000 << 17000;
    QTest::newRow("M58 stops mid-transfer")
        << QByteArray("M58") << QByteArray("stop_after:1") << false << 8174 << 17000;
    QTest::newRow("M58 oversize chunk")
        << QByteArray("M58") << QByteArray("oversize_chunk") << false << 0 << 17000;
}

void TestSpectrometerDevices::storedObject()
{
    QFETCH(QByteArray, family);
    QFETCH(QByteArray, fault);
    QFETCH(bool, ok);
    QFETCH(int, copied);
    QFETCH(int, size1);

    const StoredPersona m30{"m30", 5, 12000, 253}, m28{"m28", 2, 9000, 241},
        m58{"m58", 4, 17000, 239};
    const StoredPersona& persona = family == "M30" ? m30 : family == "M28" ? m28 : m58;
    Bytes buffer(20000, 0xCC);
    int outs[4] = {-5, -5, -5, -5}; // size1, size2, size3, bytesRead
    bool result = false;
    if (family == "M30")
        readStored<M30Protocol>("M30", persona, fault, buffer, outs, result);
    else if (family == "M28")
        readStored<M28Protocol>("M28", persona, fault, buffer, outs, result);
    else
        readStored<M58Protocol>("M58", persona, fault, buffer, outs, result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result, ok);
    QCOMPARE(outs[0], size1);
    // bytesRead: the object's size once complete; 0 after a failure past the selection; left
    // alone by M28 when the selection failed.
    QCOMPARE(outs[3], ok ? persona.size : (size1 == 0 && family == "M28" ? -5 : 0));
    for (int i = 0; i < copied; ++i)
        QCOMPARE(buffer[size_t(i)], uint8_t(i % persona.modulus));
    QCOMPARE(buffer[size_t(copied)], uint8_t(0xCC)); // nothing past what arrived
    QCOMPARE(buffer[size_t(kStoredCapacity)], uint8_t(0xCC));
}

QTEST_GUILESS_MAIN(TestSpectrometerDevices)
#include "tst_spectrometer_devices.moc"
