// The file-transfer families against the fake instrument's file store over
// TCP loopback: the M26 poller on the device object's worker thread (counters
// growing, spectra of 16- and 32-bit channels, log entries, a failed read, a
// disconnect while it reads and a reconnect that answers each request once),
// a GUI-thread transfer while the poller reads (each file's control and its
// chunks stay together on the wire), and M24's objects by kind.
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "device/MXXDevice.h"
#include "devlink/comm.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M24Protocol.h"
#include "protocols/M26Protocol.h"
#include "support/le_bytes.h"
#include "support_qt/device_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWaitMs = 5000;

Bytes statusFile(quint32 status, quint32 spectra, quint32 log)
{
    Bytes b(88, 0);
    put32(b, 0, status);
    put32(b, 20, spectra);
    put32(b, 24, log);
    return b;
}

// A spectrum file: header, then count channels of width bytes, value
// first + i (32-bit values above 16 bits show that nothing was cut).
Bytes spectrumFile(int count, int width, quint32 first, int held = -1)
{
    const int n = held < 0 ? count : held;
    Bytes b(32 + size_t(n) * size_t(width), 0);
    put32(b, 0, 1000 + first);  // total
    put32(b, 4, 7);             // pile-up
    put32(b, 8, 60);            // live time
    put32(b, 12, 61);           // clock time
    put32(b, 16, 42);           // sequence
    b[24] = uint8_t(count);
    b[25] = uint8_t(count >> 8);
    b[26] = uint8_t(width);
    b[28] = 85;                 // FWHM
    for (int i = 0; i < n; ++i) {
        const quint32 v = first + quint32(i);
        for (int k = 0; k < width; ++k)
            b[32 + size_t(i) * size_t(width) + size_t(k)] = uint8_t(v >> (8 * k));
    }
    return b;
}

fake::Frame notification(qint32 value)
{
    Bytes p(8, 0);
    put32(p, 4, quint32(value));
    return {.command = 9405, .payload = p};
}

// One device file transfer as the instrument saw it: the control that
// opened or committed it and the bytes its chunks moved until the next
// control.
struct Transfer {
    quint32 operation;
    std::string name;
    quint32 moved = 0;
};

std::vector<Transfer> transfersOn(const fake::FakeInstrument& dev)
{
    std::vector<Transfer> out;
    for (const fake::Request& r : dev.received()) {
        const Bytes& q = r.frame.payload;
        if (r.frame.command == 8402 && q.size() == 44) {
            std::string name;
            for (size_t i = 4; i < 25 && q[i]; ++i)
                name.push_back(char(q[i]));
            out.push_back({get32(q, 0), name});
        } else if ((r.frame.command == 8404 || r.frame.command == 8403) && !out.empty()) {
            out.back().moved += get32(q, 4);
        }
    }
    return out;
}

} // namespace

class TestFamilyFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shutdown(); }
    void init();
    void cleanup();
    void pollerReadsWhatTheCountersAnnounce();
    void pollerFailedReads();
    void pollerReconnectAnswersOnce();
    void transfersStayContiguous();
    void statusZeroClosesTheConnection();
    void m24Objects();

private:
    void connectDevice();
    void store(const std::string& name, const Bytes& bytes) { dev->set_state("file:" + name, bytes); }

    std::unique_ptr<fake::FakeInstrument> dev;
    std::unique_ptr<MXXDevice> device;
    std::tr1::shared_ptr<M26Protocol> m26;
};

void TestFamilyFiles::init()
{
    dev = std::make_unique<fake::FakeInstrument>();
    QVERIFY(dev->listen() > 0);
    QVERIFY(dev->use_persona("M26"));
    store("run/status", statusFile(1, 1, 1));
    store("run/spec/sec512", spectrumFile(512, 2, 1));
    store("run/spec/sec1024", spectrumFile(3, 4, 0x10000));
    // A header that claims more channels than the buffer holds.
    store("run/spec/stab512", spectrumFile(2000, 2, 5, 1024));
    Bytes info(16, 0);
    put32(info, 0, 7); // the ring's last index
    store("log/stab/info", info);
    Bytes entry(2136, 0x11);
    put32(entry, 0, 0xABCD);
    store("log/stab/rec", entry);
    device = std::make_unique<MXXDevice>();
    m26.reset(new M26Protocol);
    connectDevice();
}

void TestFamilyFiles::cleanup()
{
    device.reset();
    m26.reset();
    dev.reset();
}

void TestFamilyFiles::connectDevice()
{
    QVERIFY(connectOverLoopback(*device, dev->port(), kWaitMs));
    QVERIFY(device->addProtocol(m26));
}

// The cache starts as the status at binding; a status with every counter
// raised brings the three spectra, the newest log entry (at index 0, base
// (20 - 1) mod (7 + 1) = 3) and the status, each once.
void TestFamilyFiles::pollerReadsWhatTheCountersAnnounce()
{
    QSignalSpy lin(m26.get(), &M26Protocol::spectrumSecLin);
    QSignalSpy raw(m26.get(), &M26Protocol::spectrumSecRaw);
    QSignalSpy stab(m26.get(), &M26Protocol::spectrumStab);
    QSignalSpy status(m26.get(), &M26Protocol::statusChanged);
    QSignalSpy added(m26.get(), &M26Protocol::stabEntryAdded);
    store("run/status", statusFile(2, 2, 20));
    dev->send(notification(88));
    QVERIFY(status.wait(kWaitMs));
    QCOMPARE(lin.count(), 1);
    QCOMPARE(raw.count(), 1);
    QCOMPARE(stab.count(), 1);
    QCOMPARE(added.count(), 1);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).value<M26_status>().stab_log_counter(), 20u);

    auto linSpectrum = lin.at(0).at(0).value<std::tr1::shared_ptr<Spectrum>>();
    QCOMPARE(linSpectrum->channels(), 512);
    QCOMPARE(linSpectrum->data().at(511), 512u);
    QCOMPARE(linSpectrum->liveTime(), 60ull);
    QCOMPARE(linSpectrum->clockTime(), 61ull);
    auto* linM26 = qobject_cast<M26Spectrum*>(linSpectrum.get());
    QVERIFY(linM26);
    QCOMPARE(linM26->pileup(), 7u);
    QCOMPARE(linM26->property("type").toString(), QString("Second"));
    auto rawSpectrum = raw.at(0).at(0).value<std::tr1::shared_ptr<Spectrum>>();
    QCOMPARE(rawSpectrum->data(), (DataType{0x10000, 0x10001, 0x10002}));
    auto stabSpectrum = stab.at(0).at(0).value<std::tr1::shared_ptr<Spectrum>>();
    QCOMPARE(stabSpectrum->channels(), 1024);
    QCOMPARE(stabSpectrum->property("type").toString(), QString("Stabilization"));
    const auto entry = added.at(0).at(0).value<M26_stab_log_entry>();
    QCOMPARE(entry.first_word(), 0xABCDu);
    QCOMPARE(int(entry.bytes[2136]), 0);
    // The entry read was the last transfer: index 0, base 3.
    QCOMPARE(get32(dev->state("devfile.selectors"), 0), 0u);
    QCOMPARE(get32(dev->state("devfile.selectors"), 4), 3u);

    // Only the spectrum counter grows: the same spectra again, no status.
    store("run/status", statusFile(2, 3, 20));
    dev->send(notification(88));
    QVERIFY(stab.wait(kWaitMs));
    QCOMPARE(lin.count(), 2);
    QCOMPARE(status.count(), 1);
    QCOMPARE(added.count(), 1);
    // Not a change: 5 asks for nothing; 88 with the same status again reads
    // the spectra (the cache kept its old spectrum counter).
    dev->send(notification(5));
    dev->send(notification(88));
    QVERIFY(stab.wait(kWaitMs));
    QCOMPARE(lin.count(), 3);
    QCOMPARE(status.count(), 1);
}

// A refusing device: the status read fails and nothing is emitted; a
// requested entry is answered with a zeroed one. A failed log-info read in
// the status path emits no entry at all.
void TestFamilyFiles::pollerFailedReads()
{
    QSignalSpy lin(m26.get(), &M26Protocol::spectrumSecLin);
    QSignalSpy status(m26.get(), &M26Protocol::statusChanged);
    QSignalSpy added(m26.get(), &M26Protocol::stabEntryAdded);
    QSignalSpy answered(m26.get(), &M26Protocol::stabLogEntry);
    store("run/status", statusFile(2, 2, 20));
    dev->set_state("devfile.refuse", le32(2));
    dev->send(notification(88));
    QVERIFY(dev->wait_command(8402, kWaitMs));
    QVERIFY(m26->requestStabLogEntry(1, 2));
    QVERIFY(answered.wait(kWaitMs));
    QCOMPARE(answered.count(), 1);
    const auto entry = answered.at(0).at(0).value<M26_stab_log_entry>();
    QVERIFY(std::all_of(entry.bytes + 4, entry.bytes + sizeof entry.bytes, [](unsigned char b) { return b == 0; }));
    QCOMPARE(lin.count() + status.count() + added.count(), 0);

    // Status and spectra readable, the log's information missing: the
    // status comes, no entry computed from zeros.
    dev->set_state("devfile.refuse", le32(0));
    dev->set_state("file:log/stab/info", {});
    dev->send(notification(88));
    QVERIFY(status.wait(kWaitMs));
    QCOMPARE(added.count(), 0);
    QCOMPARE(lin.count(), 1);
}

// A disconnect while the poller reads, then a reconnect: the old poller is
// gone, so one request gets one answer, from the new connection.
void TestFamilyFiles::pollerReconnectAnswersOnce()
{
    store("run/status", statusFile(2, 2, 20));
    dev->send(notification(88));
    QVERIFY(dev->wait_command(8404, kWaitMs));
    device->disconnectDevice();
    QVERIFY(!m26->isBound());
    QVERIFY(!m26->requestStabLogEntry(0, 0));

    connectDevice();
    QSignalSpy answered(m26.get(), &M26Protocol::stabLogEntry);
    QVERIFY(m26->requestStabLogEntry(0, 1));
    QVERIFY(answered.wait(kWaitMs));
    QTest::qWait(300);
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.at(0).at(0).value<M26_stab_log_entry>().first_word(), 0xABCDu);
}

// The GUI thread writes and reads a file while the poller reads status,
// spectra and log entries of the same device: every transfer's chunks follow
// its own control, moving exactly its file.
void TestFamilyFiles::transfersStayContiguous()
{
    Bytes big(6000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    QSignalSpy stab(m26.get(), &M26Protocol::spectrumStab);
    dev->clear_received();
    quint32 counter = 2;
    for (int round = 0; round < 6; ++round) {
        store("run/status", statusFile(counter, counter, 20 + counter));
        ++counter;
        dev->send(notification(88));
        QVERIFY(m26->requestStabLogEntry(0, 1));
        QVERIFY(m26->writeFile("gui/file", big.data(), int(big.size()), 1, 2, 512));
        std::vector<char> back(big.size());
        QVERIFY(m26->readFile("gui/file", back.data(), int(back.size()), 0, 0, 512));
        QVERIFY(std::equal(big.begin(), big.end(), reinterpret_cast<uint8_t*>(back.data())));
    }
    QTRY_VERIFY_WITH_TIMEOUT(stab.count() >= 1, kWaitMs);
    QTest::qWait(300);
    const std::map<std::string, quint32> sizes = {
        {"run/status", 88},        {"run/spec/sec512", 1056}, {"run/spec/sec1024", 44},
        {"run/spec/stab512", 2080}, {"log/stab/info", 16},     {"log/stab/rec", 2136},
        {"gui/file", 6000}};
    int fromPoller = 0;
    for (const Transfer& t : transfersOn(*dev)) {
        if (t.operation == 1) // the write's capacities; its chunks follow
            QCOMPARE(t.moved, 6000u);
        else if (t.operation == 3)
            QVERIFY2(t.moved == sizes.at(t.name), t.name.c_str());
        fromPoller += t.name != "gui/file" && t.operation == 3;
    }
    QVERIFY(fromPoller > 0);
}

void TestFamilyFiles::statusZeroClosesTheConnection()
{
    QSignalSpy disconnected(device.get(), &MXXDevice::disconnected);
    dev->send(notification(0));
    QVERIFY(disconnected.wait(kWaitMs));
    QVERIFY(!m26->isBound());
}

void TestFamilyFiles::m24Objects()
{
    std::tr1::shared_ptr<M24Protocol> m24(new M24Protocol);
    QVERIFY(device->addProtocol(m24));
    Bytes object(1032);
    for (size_t i = 0; i < object.size(); ++i)
        object[i] = uint8_t(i);
    dev->set_state("object:1", object);
    std::vector<uint8_t> back(1032);
    QVERIFY(m24->readKind1(back.data()));
    QCOMPARE(back, object);
    const uint8_t record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QVERIFY(m24->writeKind3(record));
    QCOMPARE(dev->state("object:3"), Bytes(record, record + 8));
}

QTEST_GUILESS_MAIN(TestFamilyFiles)
#include "tst_family_files.moc"
