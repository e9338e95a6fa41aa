// The whole road over TCP loopback: MXXDevice connects to the fake instrument's M52 persona,
// binds M17Protocol and M52Protocol as a device panel does, sets the message mask and gets
// status, totals and spectra with the device's values; every spectrum code, tag and record
// message reaches its signal; keys and recording reach the device; the screen image and the
// survey data are read in chunks, also from devices that stop mid-transfer or send oversize
// chunks.
#include <QtTest>
#include <QImage>

#include <cstring>
#include <vector>

#include "devlink/comm.h"
#include "device/M17Protocol.h"
#include "device/MXXDevice.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M52Protocol.h"
#include "support_qt/device_link.h"
#include "support_qt/spectrum_spies.h"

namespace {

// Upper bound in milliseconds for the loopback connect and for every QTRY wait, which keeps
// polling and spinning the event loop until its condition holds or this time runs out.
constexpr int kWaitMs = 10000;

using Bytes = std::vector<uint8_t>;

// Encodes v low byte first, so le32(0x67) gives {0x67, 0, 0, 0}; both the frames sent to the
// device and the payloads expected from it are built this way.
Bytes le32(quint32 v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Wraps an id and payload into a frame the fake instrument can push to the device; ids used here,
// such as 10002, fit the 16-bit command field.
fake::Frame message(int id, Bytes payload)
{
    fake::Frame f;
    f.command = uint16_t(id);
    f.payload = std::move(payload);
    return f;
}

// Layout: code little-endian in bytes 0 and 1, the value count n in bytes 2 to 5, zeros up to a
// 126-byte header, then n 32-bit values where value i is i * 3. With n = 16 the block is 126 + 64
// = 190 bytes and the last value is 45.
Bytes spectrumPayload(quint16 code, quint32 n)
{
    Bytes p(126 + 4 * size_t(n), 0);
    p[0] = uint8_t(code);
    p[1] = uint8_t(code >> 8);
    const Bytes count = le32(n);
    std::copy(count.begin(), count.end(), p.begin() + 2);
    for (quint32 i = 0; i < n; ++i) {
        const Bytes v = le32(i * 3);
        std::copy(v.begin(), v.end(), p.begin() + 126 + 4 * long(i));
    }
    return p;
}

// A zeroed block whose first two bytes hold code, little-endian; the assay tests read that code
// back through assay_code().
Bytes withCode(size_t size, quint16 code)
{
    Bytes p(size, 0);
    p[0] = uint8_t(code);
    p[1] = uint8_t(code >> 8);
    return p;
}

} // namespace

// Receives by text signature, queued, as the windows do.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Last record delivered to onTotal; compared by pointer with what the spy saw, so the test
    // shows the same shared object arrives, not an equal one.
    std::tr1::shared_ptr<M52_total_data> total;
    int totals = 0;
public slots:
    // Reached through a string-based, queued connection, so it runs only when the event loop is
    // spun, which the QTRY macros do while they wait.
    void onTotal(std::tr1::shared_ptr<M52_total_data> t)
    {
        total = t;
        ++totals;
    }
};

// init builds a fresh fake instrument, device and pair of protocols for every test function and
// cleanup destroys them, so no device state carries from one test to the next.
class TestM52Device : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void boundToIdentifiedDevice();
    void maskStartsStatusTotalsSpectra();
    void spectrumCodesReachTheirSignals();
    void tagsRecordsAndAssayRule();
    void keysAndRecording();
    void readStatusReply();
    void screenImage();
    void surveyIndexListAndRecords();
    void deviceStopsMidTransfer();
    void oversizeChunks_data();
    void oversizeChunks();
    void objectLargerThanBuffer();

private:
    // Raw pointers owned by the test object: created in init, deleted and reset to null in
    // cleanup.
    fake::FakeInstrument* dev = nullptr;
    MXXDevice* device = nullptr;
    // Held here as well as by the device after addProtocol, so the tests can call the protocols
    // and spy on their signals directly.
    std::tr1::shared_ptr<M17Protocol> m17;
    std::tr1::shared_ptr<M52Protocol> m52;
};

// Runs once before any test; comm_init must succeed before init can connect over loopback, and
// cleanupTestCase pairs it with comm_shutdown.
void TestM52Device::initTestCase()
{
    QCOMPARE(comm_init(), 0);
}

void TestM52Device::cleanupTestCase()
{
    comm_shutdown();
}

// The persona is chosen before the device connects, so the identification done during connect
// already sees the M52 instrument; the protocols are added only once the link is up.
void TestM52Device::init()
{
    dev = new fake::FakeInstrument;
    const int port = dev->listen();
    QVERIFY(port > 0);
    QVERIFY(dev->use_persona("M52"));
    device = new MXXDevice;
    m17.reset(new M17Protocol);
    m52.reset(new M52Protocol);
    QVERIFY(connectOverLoopback(*device, port, kWaitMs));
    // As a device panel does: both protocols, whatever family was identified.
    QVERIFY(device->addProtocol(m17));
    QVERIFY(device->addProtocol(m52));
}

// Reverse of init: the device is deleted before the fake instrument it is connected to, and the
// protocol references are dropped so the next init starts from new objects.
void TestM52Device::cleanup()
{
    delete device;
    device = nullptr;
    m17.reset();
    m52.reset();
    delete dev;
    dev = nullptr;
}

void TestM52Device::boundToIdentifiedDevice()
{
    // 23 is the type the M52 persona identifies as; M52Protocol binds to that device and shares
    // its handle even though M17Protocol was added first.
    QCOMPARE(device->type(), 23);
    QVERIFY(m52->isBound());
    QCOMPARE(m52->handle(), device->handle());
    QCOMPARE(m52->type(), 23);
}

void TestM52Device::maskStartsStatusTotalsSpectra()
{
    QSignalSpy status(m52.get(), &M52Protocol::statusData);
    QSignalSpy total(m52.get(), &M52Protocol::totalData);
    QSignalSpy spectrum(m52.get(), &M52Protocol::spectrumData);
    Receiver receiver;
    QVERIFY(QObject::connect(m52.get(), SIGNAL(totalData(std::tr1::shared_ptr<M52_total_data>)),
                             &receiver, SLOT(onTotal(std::tr1::shared_ptr<M52_total_data>)),
                             Qt::QueuedConnection));

    // Mask 0xFFFF goes out as command 8016 with eight payload bytes: the mask low byte first, then
    // six zero bytes.
    QVERIFY(m52->setDataMask(0xFFFF));
    const auto sent = dev->received(8016);
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].frame.payload, (Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));

    // Turning the mask on makes the device answer with exactly one status, one total and one
    // spectrum; the spectrum counts follow i % 97 and the header fields carry the device's own
    // values.
    QTRY_VERIFY_WITH_TIMEOUT(status.count() == 1 && total.count() == 1 && spectrum.count() == 1,
                             kWaitMs);
    const auto s = status.at(0).at(0).value<std::tr1::shared_ptr<M52_status>>();
    QVERIFY(s);
    QCOMPARE(s->error_flags(), quint16(0));
    QCOMPARE(s->recording(), 0u);
    QVERIFY(s->hasPosition());
    QCOMPARE(s->latitude(), 48.137f);
    QCOMPARE(s->longitude(), 11.575f);

    const auto t = total.at(0).at(0).value<std::tr1::shared_ptr<M52_total_data>>();
    QVERIFY(t);
    QCOMPARE(t->cps(), 1234u);
    QCOMPARE(t->nps(), 7u);
    QCOMPARE(t->dose_rate(), 85.5f);
    QCOMPARE(t->doseUnit(), 1);

    const auto sp = spectrum.at(0).at(0).value<std::tr1::shared_ptr<Spectrum>>();
    QVERIFY(sp);
    QCOMPARE(sp->spectrumType(), 1);
    QCOMPARE(int(sp->size()), 1024);
    for (int i = 0; i < 1024; ++i)
        QCOMPARE(sp->data().at(i), quint32(i % 97));
    QCOMPARE(sp->fwhmCs137(), 6.5f);
    QCOMPARE(sp->sequenceNum(), 1u);
    QCOMPARE(sp->clockTime(), 1000ull);
    QCOMPARE(sp->liveTime(), 990ull);
    QCOMPARE(sp->totalCount(), 4660u);

    // The text-signature receiver gets the very record the spy got.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.totals, 1, kWaitMs);
    QCOMPARE(receiver.total.get(), t.get());
}

void TestM52Device::spectrumCodesReachTheirSignals()
{
    // Signals listed in the order of spectrum codes 1 to 6; spies.count(i) and spies.first(i) use
    // the same index.
    SpectrumSpies spies(m52.get(), {"spectrumData", "csStabSpectrumData", "assaySpectrumData",
                                    "accumulatedSpectrumData", "bgCalibSpectrumData",
                                    "identSpectrumData"});
    QVERIFY(spies.valid());
    QSignalSpy alarms(m52.get(), &M52Protocol::alarmData);
    // Codes 1 to 6 in the order of the table above, then 0 and 9 (no signal).
    for (quint16 code : {1, 2, 3, 4, 5, 6, 0, 9})
        dev->send(message(10002, spectrumPayload(code, 16)));
    // Frames are handled in the order sent, so once this alarm is seen every spectrum before it
    // has been dispatched.
    dev->send(message(10011, le32(1))); // marks the end
    QTRY_COMPARE_WITH_TIMEOUT(alarms.count(), 1, kWaitMs);
    // spectrumType each signal's Spectrum reports, by spy index; code 2 arrives as type 4 and code
    // 4 as type 2, so codes and types are not the same numbers.
    const int types[] = {1, 4, 3, 2, 5, 6};
    for (size_t i = 0; i < spies.size(); ++i) {
        // Exactly one per signal also shows that codes 0 and 9 reached none of them.
        QCOMPARE(spies.count(i), 1);
        const auto sp = spies.first(i);
        QCOMPARE(sp->spectrumType(), types[i]);
        QCOMPARE(int(sp->size()), 16);
        // Value 15 of spectrumPayload is 15 * 3 = 45.
        QCOMPARE(sp->data().at(15), 45u);
    }
}

void TestM52Device::tagsRecordsAndAssayRule()
{
    QSignalSpy alarm(m52.get(), &M52Protocol::alarmData);
    QSignalSpy gamma(m52.get(), &M52Protocol::total20HzData);
    QSignalSpy light(m52.get(), &M52Protocol::lightSensorMonoData);
    QSignalSpy connman(m52.get(), &M52Protocol::connmanData);
    QSignalSpy cs(m52.get(), &M52Protocol::csStabResultsData);
    QSignalSpy bt(m52.get(), &M52Protocol::btManagerData);
    QSignalSpy key(m52.get(), &M52Protocol::keyboardData);
    QSignalSpy pulse(m52.get(), &M52Protocol::pulseData);
    QSignalSpy ident(m52.get(), &M52Protocol::identifyResultsData);
    QSignalSpy prog(m52.get(), &M52Protocol::progressData);
    QSignalSpy msg(m52.get(), &M52Protocol::messageData);
    QSignalSpy assay(m52.get(), &M52Protocol::assayResultsData);
    QSignalSpy fly(m52.get(), &M52Protocol::onflyAssayResultsData);
    QSignalSpy total(m52.get(), &M52Protocol::totalData);

    dev->send(message(10001, Bytes(50, 1))); // no handler: no event
    dev->send(message(10008, spectrumPayload(1, 4)));
    dev->send(message(10004, le32(0xFFFFFFFF)));
    dev->send(message(10010, le32(3)));
    dev->send(message(10013, le32(4)));
    dev->send(message(10015, le32(5)));
    dev->send(message(10018, le32(6)));
    dev->send(message(10003, Bytes(8, 1)));
    // A block of 8220 bytes, all 2; the last byte, index 8219, is checked below to show the pulse
    // record takes the whole block.
    dev->send(message(10006, Bytes(8220, 2)));
    dev->send(message(10009, Bytes(1463, 3)));
    dev->send(message(10012, Bytes(20, 4)));
    dev->send(message(10016, Bytes(259, 5)));
    // Both assay messages carry code 7 in their first two bytes; 10014 goes to assayResultsData
    // and 10017 to onflyAssayResultsData.
    dev->send(message(10014, withCode(688, 7)));
    dev->send(message(10017, withCode(688, 7)));
    dev->send(message(10011, le32(9))); // last

    // The alarm sent last arriving means every earlier message has been handled, so the remaining
    // counts can be read without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(alarm.count(), 1, kWaitMs);
    QCOMPARE(alarm.at(0).at(0).toInt(), 9);
    QCOMPARE(gamma.count(), 1);
    QCOMPARE(gamma.at(0).at(0).toInt(), -1); // all 32 bits
    QCOMPARE(light.at(0).at(0).toInt(), 3);
    QCOMPARE(connman.at(0).at(0).toInt(), 4);
    QCOMPARE(cs.at(0).at(0).toInt(), 5);
    QCOMPARE(bt.at(0).at(0).toInt(), 6);
    QCOMPARE(key.count(), 1);
    QCOMPARE(pulse.count(), 1);
    QCOMPARE(pulse.at(0).at(0).value<std::tr1::shared_ptr<M52_pulse_data>>()->bytes[8219], uint8_t(2));
    QCOMPARE(ident.count(), 1);
    QCOMPARE(prog.count(), 1);
    QCOMPARE(msg.count(), 1);
    QCOMPARE(assay.count(), 1);
    QCOMPARE(fly.count(), 1);
    QCOMPARE(assay.at(0).at(0).value<std::tr1::shared_ptr<M52_assay_results>>()->assay_code(), quint16(7));
    QCOMPARE(fly.at(0).at(0).value<std::tr1::shared_ptr<M52_assay_results>>()->assay_code(), quint16(7));
    QCOMPARE(total.count(), 0); // 10001 carried a 50-byte block, but nothing handles it
}

// Each key goes out as command 8041 with the key code as a little-endian 32-bit payload; the fake
// instrument appends every payload to its m52.keys state in arrival order.
void TestM52Device::keysAndRecording()
{
    // The keypad: OK (Enter), up, left, right, down.
    const int keys[] = {28, 103, 105, 106, 108};
    Bytes expected;
    for (int k : keys) {
        QVERIFY(m52->sendKey(k));
        const Bytes b = le32(quint32(k));
        expected.insert(expected.end(), b.begin(), b.end());
    }
    QCOMPARE(dev->state("m52.keys"), expected);
    // Second key sent, 103, whose low byte is 0x67.
    QCOMPARE(dev->received(8041).at(1).frame.payload, (Bytes{0x67, 0, 0, 0}));

    QSignalSpy status(m52.get(), &M52Protocol::statusData);
    QVERIFY(m52->setDataRecording(1));
    // Recording on is command 8311 with payload le32(1); the device then reports a new status
    // whose recording field follows the request.
    QCOMPARE(dev->received(8311).back().frame.payload, (Bytes{1, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, kWaitMs);
    QCOMPARE(status.at(0).at(0).value<std::tr1::shared_ptr<M52_status>>()->recording(), 1u);
    QVERIFY(m52->setDataRecording(0));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 2, kWaitMs);
    QCOMPARE(status.at(1).at(0).value<std::tr1::shared_ptr<M52_status>>()->recording(), 0u);

    // A device that refuses: false.
    dev->on_command(8041, {.status = 3});
    QVERIFY(!m52->sendKey(28));
}

void TestM52Device::readStatusReply()
{
    // readStatus is a direct request and reply, not a signal, so the recording set just before
    // must already show in the bytes it fills.
    QVERIFY(m52->setDataRecording(1));
    M52_status status;
    QVERIFY(m52->readStatus(status.bytes));
    QCOMPARE(status.recording(), 1u);
    QCOMPARE(status.longitude(), 11.575f);
}

void TestM52Device::screenImage()
{
    std::vector<uint8_t> buffer(160000, 0);
    int size = -1, out2 = -1, out3 = -1, read = -1;
    // Selector 1 names the screen image; size receives the announced object size and read the
    // bytes actually copied, which must match when the read succeeds.
    QVERIFY(m52->readFile(M52ScreenImage, 1, 0, 0, 0, 0, &size, &out2, &out3, buffer.data(),
                          int(buffer.size()), &read));
    QVERIFY(read > 2 * 8170); // three chunks of the largest size
    QCOMPARE(read, size);
    // Chunk requests are command 8412; the empty fourth reply is what ends the transfer.
    QCOMPARE(dev->count(8412), size_t(4)); // three with data, one empty
    // Every chunk request asks for the selector the object was opened with.
    for (const auto& r : dev->received(8412))
        QCOMPARE(Bytes(r.frame.payload.begin() + 8, r.frame.payload.end()), le32(1));

    // The copied bytes form a PNG of 96 by 64 pixels whose top-right pixel is red and bottom-left
    // pixel green.
    const QImage image = QImage::fromData(buffer.data(), read);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(96, 64));
    QCOMPARE(qRed(image.pixel(95, 0)), 255);
    QCOMPARE(qGreen(image.pixel(0, 63)), 255);
}

void TestM52Device::surveyIndexListAndRecords()
{
    std::vector<uint8_t> list(40000, 0);
    int announced = 0, read = 0;
    QVERIFY(m52->readFile(M52SurveyIndexList, 0, 1, M52MaxSurveyIndices, 0, 0, &announced,
                          nullptr, nullptr, list.data(), int(list.size()), &read));
    // The index count comes from both the announced size and the bytes read; each index is a
    // little-endian 32-bit value at 4 * i.
    const int count = m52SurveyIndexCount(announced, read);
    QCOMPARE(count, 3);
    std::vector<qint32> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back(wire::readLE<qint32>(list.data() + 4 * i));
    QCOMPARE(indices, (std::vector<qint32>{101, 102, 103}));

    for (qint32 index : indices) {
        SurveyRecord record;
        int got = 0;
        // Every record is 5352 bytes, and the fake device derives its fields from the index, so
        // index 102 gives time 1700000102 and count_rate(2) 10202.
        QVERIFY(m52->readFile(M52SurveyRecordObject, 0, index, 1, 0, 0, nullptr, nullptr,
                              nullptr, record.bytes, int(sizeof record.bytes), &got));
        QCOMPARE(got, 5352);
        QCOMPARE(record.time(), 1700000000u + quint32(index));
        QCOMPARE(record.dose_unit(), 1);
        QCOMPARE(record.pointCount(), index == 103 ? 60 : 3); // 200 announced, 60 held
        QCOMPARE(record.count_rate(2), quint32(100 * index + 2));
        QCOMPARE(record.dose_rate(1), 1.0f);
        QCOMPARE(record.point_valid(0), 1);
        QCOMPARE(record.latitude(2), 48.02);
        QCOMPARE(record.longitude(1), 11.01);
        QCOMPARE(record.altitude(2), 502.0);
    }

    // An index the device does not know: it refuses the object, the counts are 0.
    SurveyRecord none;
    int o1 = 9, o2 = 9, o3 = 9, got = 9;
    // A refused object makes readFile return false and writes 0 to every out-value it was given,
    // replacing the 9s set above.
    QVERIFY(!m52->readFile(M52SurveyRecordObject, 0, 999, 1, 0, 0, &o1, &o2, &o3, none.bytes,
                           int(sizeof none.bytes), &got));
    QCOMPARE(o1 + o2 + o3 + got, 0);
}

void TestM52Device::deviceStopsMidTransfer()
{
    // This fault makes the fake instrument answer only the first chunk request, so the transfer
    // breaks after 8170 bytes.
    const std::string fault = "stop_after:1";
    dev->set_state("m52.fault", Bytes(fault.begin(), fault.end()));
    std::vector<uint8_t> buffer(160000, 0xCC);
    int size = 0, read = -1;
    QVERIFY(!m52->readFile(M52ScreenImage, 1, 0, 0, 0, 0, &size, nullptr, nullptr,
                           buffer.data(), int(buffer.size()), &read));
    // On failure read reports 0 even though the first chunk was already copied.
    QCOMPARE(read, 0);
    QVERIFY(size > 8170); // the object was selected
    // The first chunk stays in the buffer, nothing after it.
    QCOMPARE(buffer[0], uint8_t(0x89));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()) + 1, 3), QByteArray("PNG"));
    // 0xCC marks untouched bytes; offset 8170 is the first byte after the one chunk that arrived.
    QCOMPARE(buffer[8170], uint8_t(0xCC));
    // Two requests: the chunk that arrived and the one left unanswered.
    QCOMPARE(dev->count(8412), size_t(2));

    // The same device answers again afterwards.
    dev->set_state("m52.fault", {});
    QVERIFY(m52->readFile(M52ScreenImage, 1, 0, 0, 0, 0, &size, nullptr, nullptr, buffer.data(),
                          int(buffer.size()), &read));
    QCOMPARE(read, size);
}

void TestM52Device::oversizeChunks_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("chunkSize");
    // With a chunk size of 8170 the device sends chunks larger than the chunk reply allows.
    QTest::newRow("chunk larger than the reply allows") << "oversize_chunk" << 8170;
    // Small chunks, so only the check against what the reply carried can catch it.
    QTest::newRow("length field beyond the reply") << "length_over_payload" << 1000;
}

void TestM52Device::oversizeChunks()
{
    QFETCH(QString, fault);
    QFETCH(int, chunkSize);
    // Chunk size and fault are set as fake-instrument state before the read, so the first chunk
    // already carries the fault.
    dev->set_state("m52.chunk_size", le32(quint32(chunkSize)));
    const QByteArray f = fault.toLatin1();
    dev->set_state("m52.fault", Bytes(f.begin(), f.end()));
    // 64 guard bytes past the 160000 capacity passed to readFile stay 0xCC whatever the device
    // sends.
    std::vector<uint8_t> buffer(160000 + 64, 0xCC);
    int read = -1;
    QVERIFY(!m52->readFile(M52ScreenImage, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           buffer.data(), 160000, &read));
    QCOMPARE(read, 0);
    // Only one 8412 request goes out, so the read stops at the first bad chunk instead of asking
    // for more.
    QCOMPARE(dev->count(8412), size_t(1)); // the first bad chunk ends it
    QCOMPARE(buffer[0], uint8_t(0xCC));   // and nothing of it was taken
}

void TestM52Device::objectLargerThanBuffer()
{
    // Capacity passed is 10000: the first 8170-byte chunk fits, and the second would end at 16340,
    // past the capacity.
    std::vector<uint8_t> buffer(10000 + 64, 0xCC);
    int read = -1;
    QVERIFY(!m52->readFile(M52ScreenImage, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           buffer.data(), 10000, &read));
    QCOMPARE(read, 0);
    // 0x89 is the first PNG signature byte, so the first chunk was copied before the read failed.
    QCOMPARE(buffer[0], uint8_t(0x89)); // the first chunk fitted
    // The second would not: nothing of it was written, nothing past the capacity.
    for (size_t i = 8170; i < buffer.size(); ++i)
        QCOMPARE(buffer[i], uint8_t(0xCC));
}

// Creates the application and runs every private slot as a test; the Q_OBJECT classes in this file
// get their meta-object code from the .moc file included after it.
QTEST_MAIN(TestM52Device)
#include "tst_m52_device.moc"
