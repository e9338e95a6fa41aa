// Device file transfer of families M70 and M72: chunk sequences (in order,
// out of order, a chunk lost or sent again, absurd sizes, no destination), a
// chunk that arrives while the M70 destination is replaced, and the whole road
// from the fake instrument to the transfer protocol bound behind the common
// protocol.

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "device/M17Protocol.h"
#include "devlink/comm.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M70Protocol.h"
#include "protocols/M72Protocol.h"
#include "support_qt/device_link.h"
#include "support/le_bytes.h"
#include "support_qt/posted_events.h"
#include "support_qt/stdout_capture.h"

namespace {

// One chunk of message 9003. Its data bytes are all 'a' + number - 1; present
// is how many of them arrive (-1: as many as the chunk announces).
struct Chunk {
    quint32 number;
    quint32 offset;
    qint32 length;
    quint32 total;
    int present = -1;

    std::vector<uint8_t> payload() const
    {
        const int n = present >= 0 ? present : qMax(length, 0);
        std::vector<uint8_t> p(16 + std::size_t(n), uint8_t('a' + number - 1));
        put32(p, 0, number);
        put32(p, 4, offset);
        put32(p, 8, quint32(length));
        put32(p, 12, total);
        return p;
    }
};

using Chunks = QList<Chunk>;

QByteArray bytes(const char* text, int size = -1)
{
    return size < 0 ? QByteArray(text) : QByteArray(text, size);
}

QString describe(const M72Protocol::XferState& s)
{
    return QStringLiteral("%1 received=%2 out-of-sequence=%3 missed=%4 last=%5")
        .arg(s.active ? "active" : "idle")
        .arg(s.received)
        .arg(s.outOfSequence)
        .arg(s.missed)
        .arg(s.lastChunk);
}

constexpr int kWaitMs = 15000;

// Receives the M72 files on the thread it lives on.
class FileReceiver : public QObject
{
    Q_OBJECT
public slots:
    void onFile(QByteArray file) { files.append(file); }

public:
    QList<QByteArray> files;
};

} // namespace

Q_DECLARE_METATYPE(Chunk)

class TestTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void m70Sequences_data();
    void m70Sequences();
    void m72Sequences_data();
    void m72Sequences();
    void m72AbsurdTotalReservesLittle_data();
    void m72AbsurdTotalReservesLittle();
    void m72BindStartsAfresh();
    void m72MissedFileIsReported();
    void m70DestinationReplacedWhileChunksArrive();
    void chunksReachTransferProtocolBoundSecond();
};

void TestTransfer::initTestCase()
{
    QCOMPARE(comm_init(), 0);
}

void TestTransfer::cleanupTestCase()
{
    comm_shutdown();
}

void TestTransfer::m70Sequences_data()
{
    QTest::addColumn<int>("destination"); // its size; -1: none armed
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QStringList>("completions"); // chunk number / total
    QTest::addColumn<QList<float>>("progress"); // after each chunk
    QTest::addColumn<QByteArray>("written");

    using Progress = QList<float>;
    QTest::newRow("in order") << 10 << Chunks{{1, 0, 6, 10}, {2, 6, 4, 10}} << QStringList{"2/10"}
                              << Progress{60, 100} << bytes("aaaaaabbbb");
    QTest::newRow("fills the destination exactly")
        << 200 << Chunks{{7, 0, 100, 200}, {8, 100, 100, 200}} << QStringList{"8/200"}
        << Progress{50, 100} << QByteArray(100, 'g') + QByteArray(100, 'h');
    QTest::newRow("two files") << 10 << Chunks{{1, 0, 10, 10}, {2, 0, 4, 4}}
                               << QStringList{"1/10", "2/4"} << Progress{100, 100} << bytes("bbbbaaaaaa");
    // Chunks land at their offsets, but the file is whole only when it
    // arrived from its first chunk on.
    QTest::newRow("out of order") << 10 << Chunks{{2, 6, 4, 10}, {1, 0, 6, 10}} << QStringList{}
                                  << Progress{100, 60} << bytes("aaaaaabbbb");
    QTest::newRow("a chunk lost") << 10 << Chunks{{1, 0, 4, 10}, {3, 7, 3, 10}} << QStringList{}
                                  << Progress{40, 100} << bytes("aaaa\0\0\0ccc", 10);
    // A chunk sent again replaces its bytes; each byte of the file counts
    // once, and the file completes once, when the last of its bytes arrives.
    QTest::newRow("a chunk sent twice")
        << 10 << Chunks{{1, 0, 4, 10}, {1, 0, 4, 10}, {2, 4, 6, 10}} << QStringList{"2/10"}
        << Progress{40, 40, 100} << bytes("aaaabbbbbb");
    QTest::newRow("a middle chunk sent twice")
        << 10 << Chunks{{1, 0, 4, 10}, {2, 4, 3, 10}, {2, 4, 3, 10}, {3, 7, 3, 10}} << QStringList{"3/10"}
        << Progress{40, 70, 70, 100} << bytes("aaaabbbccc");
    QTest::newRow("the first chunk sent again later")
        << 10 << Chunks{{1, 0, 4, 10}, {2, 4, 3, 10}, {1, 0, 4, 10}, {3, 7, 3, 10}} << QStringList{"3/10"}
        << Progress{40, 70, 40, 100} << bytes("aaaabbbccc");
    QTest::newRow("the last chunk sent twice")
        << 10 << Chunks{{1, 0, 4, 10}, {2, 4, 3, 10}, {3, 7, 3, 10}, {3, 7, 3, 10}} << QStringList{"3/10"}
        << Progress{40, 70, 100, 100} << bytes("aaaabbbccc");
    QTest::newRow("chunks overlapping") << 10 << Chunks{{1, 0, 6, 10}, {2, 4, 6, 10}} << QStringList{"2/10"}
                                        << Progress{60, 100} << bytes("aaaabbbbbb");
    QTest::newRow("a gap filled last")
        << 10 << Chunks{{1, 0, 4, 10}, {3, 7, 3, 10}, {2, 4, 3, 10}} << QStringList{"2/10"}
        << Progress{40, 100, 100} << bytes("aaaabbbccc");
    // A chunk announcing another size belongs to another file: its bytes do
    // not count for the file under way.
    QTest::newRow("a chunk of another file in the middle")
        << 10 << Chunks{{1, 0, 4, 10}, {9, 4, 6, 20}, {2, 4, 6, 10}} << QStringList{"2/10"}
        << Progress{40, 50, 100} << bytes("aaaabbbbbb");
    QTest::newRow("passes the destination")
        << 10 << Chunks{{1, 0, 6, 12}, {2, 6, 6, 12}} << QStringList{} << Progress{50, 100}
        << bytes("aaaaaa\0\0\0\0", 10);
    // Chunks that cannot belong to the file are no chunks: not even the
    // progress moves.
    QTest::newRow("offset wraps in 32 bits")
        << 10 << Chunks{{1, 0xFFFFFFFFu, 6, 10}} << QStringList{} << Progress{0} << QByteArray(10, '\0');
    // The status reply of 8003 arrives under the chunks' id: 168 bytes whose
    // first words read as a header that does not describe them.
    QTest::newRow("status reply in the middle")
        << 200 << Chunks{{7, 0, 100, 200}, {0, 0, 0, 0, 152}, {8, 100, 100, 200}}
        << QStringList{"8/200"} << Progress{50, 50, 100} << QByteArray(100, 'g') + QByteArray(100, 'h');
    QTest::newRow("status reply reading as a whole file")
        << 200 << Chunks{{7, 0, 100, 200}, {1, 0, 4, 4, 152}, {8, 100, 100, 200}}
        << QStringList{"8/200"} << Progress{50, 50, 100} << QByteArray(100, 'g') + QByteArray(100, 'h');
    QTest::newRow("empty file") << 10 << Chunks{{1, 0, 0, 0}} << QStringList{"1/0"} << Progress{100}
                                << QByteArray(10, '\0');
    QTest::newRow("empty destination, empty file")
        << 0 << Chunks{{3, 0, 0, 0}} << QStringList{"3/0"} << Progress{100} << QByteArray();
    QTest::newRow("data shorter than announced")
        << 10 << Chunks{{1, 0, 10, 10, 4}} << QStringList{} << Progress{0} << QByteArray(10, '\0');
    QTest::newRow("negative length") << 10 << Chunks{{1, 0, -1, 10, 8}} << QStringList{} << Progress{0}
                                     << QByteArray(10, '\0');
    QTest::newRow("no destination") << -1 << Chunks{{1, 0, 6, 10}, {2, 6, 4, 10}} << QStringList{}
                                    << Progress{0, 0} << QByteArray();
}

void TestTransfer::m70Sequences()
{
    QFETCH(int, destination);
    QFETCH(Chunks, chunks);
    QFETCH(QStringList, completions);
    QFETCH(QList<float>, progress);
    QFETCH(QByteArray, written);

    M70Protocol protocol;
    std::vector<char> target(std::size_t(qMax(destination, 0)), '\0');
    if (destination >= 0)
        protocol.setXferDestination(&target);
    QStringList done;
    QList<float> seen;
    for (const Chunk& c : chunks) {
        const std::vector<uint8_t> p = c.payload();
        M70_xfer_complete_t completion;
        if (protocol.handleXferData(p.data(), int(p.size()), &completion))
            done << QStringLiteral("%1/%2").arg(completion.chunk_number()).arg(completion.total_size());
        seen << protocol.xferProgress();
    }
    QCOMPARE(done, completions);
    QCOMPARE(seen, progress);
    QCOMPARE(QByteArray(target.data(), qsizetype(target.size())), written);
}

void TestTransfer::m72Sequences_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QList<QByteArray>>("files");
    QTest::addColumn<QString>("state");

    const QByteArray ab = QByteArray(100, 'a') + QByteArray(100, 'b');
    QTest::newRow("in order") << Chunks{{1, 0, 100, 200}, {2, 100, 100, 200}}
                              << QList<QByteArray>{ab}
                              << "active received=200 out-of-sequence=0 missed=0 last=2";
    // The next file's first chunk does not continue the finished one: it is
    // counted, and starts the file all the same.
    QTest::newRow("next file follows")
        << Chunks{{1, 0, 100, 200}, {2, 100, 100, 200}, {3, 0, 5, 5}}
        << QList<QByteArray>{ab, "ccccc"} << "active received=5 out-of-sequence=1 missed=0 last=3";
    QTest::newRow("next file skips chunk numbers")
        << Chunks{{1, 0, 3, 3}, {2, 0, 2, 2}, {4, 0, 1, 1}}
        << QList<QByteArray>{"aaa", "bb", "d"} << "active received=1 out-of-sequence=2 missed=1 last=4";
    QTest::newRow("first file after bind") << Chunks{{7, 0, 2, 2}} << QList<QByteArray>{"gg"}
                                           << "active received=2 out-of-sequence=0 missed=0 last=7";
    // A chunk lost in the middle: the rest of that file is dropped until a
    // chunk at offset 0 starts the next.
    QTest::newRow("a chunk lost")
        << Chunks{{1, 0, 50, 200}, {3, 100, 50, 200}, {4, 150, 50, 200}, {5, 0, 4, 4}}
        << QList<QByteArray>{"eeee"} << "active received=4 out-of-sequence=3 missed=0 last=5";
    QTest::newRow("out of order") << Chunks{{2, 3, 3, 6}, {1, 0, 3, 6}}
                                  << QList<QByteArray>{}
                                  << "active received=3 out-of-sequence=1 missed=0 last=0";
    // Past its announced size a chunk is dropped; one that continues the
    // file within it is still taken.
    QTest::newRow("passes the total") << Chunks{{1, 0, 6, 10}, {2, 6, 6, 10}, {3, 6, 4, 10}}
                                      << QList<QByteArray>{"aaaaaacccc"}
                                      << "active received=10 out-of-sequence=0 missed=0 last=3";
    QTest::newRow("first chunk passes the total")
        << Chunks{{1, 0, 6, 4}} << QList<QByteArray>{}
        << "idle received=0 out-of-sequence=0 missed=0 last=0";
    // The status reply of 8003 (828 bytes under the chunks' id) neither
    // abandons the file under way nor starts or completes one.
    QTest::newRow("status reply in the middle")
        << Chunks{{1, 0, 100, 200}, {0, 0, 0, 0, 812}, {2, 100, 100, 200}}
        << QList<QByteArray>{ab} << "active received=200 out-of-sequence=0 missed=0 last=2";
    QTest::newRow("status reply reading as a whole file")
        << Chunks{{1, 0, 100, 200}, {9, 0, 4, 4, 812}, {2, 100, 100, 200}}
        << QList<QByteArray>{ab} << "active received=200 out-of-sequence=0 missed=0 last=2";
    QTest::newRow("empty file") << Chunks{{1, 0, 0, 0}} << QList<QByteArray>{QByteArray()}
                                << "active received=0 out-of-sequence=0 missed=0 last=1";
    QTest::newRow("negative total") << Chunks{{1, 0, 4, 0xFFFFFFFFu}} << QList<QByteArray>{}
                                    << "active received=0 out-of-sequence=0 missed=0 last=0";
    QTest::newRow("negative length") << Chunks{{1, 0, -4, 8, 8}} << QList<QByteArray>{}
                                     << "idle received=0 out-of-sequence=0 missed=0 last=0";
    QTest::newRow("data shorter than announced")
        << Chunks{{1, 0, 8, 8, 3}, {2, 3, 5, 8}} << QList<QByteArray>{}
        << "idle received=0 out-of-sequence=1 missed=0 last=0";
}

void TestTransfer::m72Sequences()
{
    QFETCH(Chunks, chunks);
    QFETCH(QList<QByteArray>, files);
    QFETCH(QString, state);

    M72Protocol protocol;
    protocol.bind(-1, nullptr); // a fresh transfer state, as on a new connection
    QList<QByteArray> received;
    connect(&protocol, &M72Protocol::xferComplete, this,
            [&received](QByteArray file) { received.append(file); }, Qt::DirectConnection);
    StdoutCapture capture; // "missed packet" lines
    for (const Chunk& c : chunks) {
        const std::vector<uint8_t> p = c.payload();
        protocol.handleXferData(p.data(), int(p.size()));
    }
    capture.finish();
    QCOMPARE(received, files);
    QCOMPARE(describe(protocol.xferState()), state);
    // The finished file stays intact in its buffer while the next one fills
    // the other.
    if (files.size() >= 2)
        QCOMPARE(protocol.xferBuffer(1 - protocol.xferState().index), files[files.size() - 2]);
}

void TestTransfer::m72AbsurdTotalReservesLittle_data()
{
    QTest::addColumn<quint32>("total");
    QTest::addColumn<int>("received");
    QTest::newRow("largest positive total") << 0x7FFFFFFFu << 10;
    QTest::newRow("negative total") << 0x80000000u << 0;
    QTest::newRow("all ones") << 0xFFFFFFFFu << 0;
}

void TestTransfer::m72AbsurdTotalReservesLittle()
{
    QFETCH(quint32, total);
    QFETCH(int, received);
    M72Protocol protocol;
    const std::vector<uint8_t> p = Chunk{1, 0, 10, total}.payload();
    protocol.handleXferData(p.data(), int(p.size()));
    const M72Protocol::XferState s = protocol.xferState();
    QCOMPARE(s.received, received);
    QVERIFY(protocol.xferBuffer(s.index).capacity() <= M72Protocol::xferReserveLimit);
}

void TestTransfer::m72BindStartsAfresh()
{
    M72Protocol protocol;
    const std::vector<uint8_t> first = Chunk{1, 0, 4, 4}.payload();
    const std::vector<uint8_t> lost = Chunk{2, 9, 1, 20}.payload();
    protocol.handleXferData(first.data(), int(first.size()));
    protocol.handleXferData(lost.data(), int(lost.size()));
    QCOMPARE(describe(protocol.xferState()), "idle received=4 out-of-sequence=1 missed=0 last=1");
    const int index = protocol.xferState().index;
    protocol.bind(-1, nullptr);
    QCOMPARE(describe(protocol.xferState()), "idle received=0 out-of-sequence=0 missed=0 last=0");
    QCOMPARE(protocol.xferState().index, 0);
    QCOMPARE(protocol.xferBuffer(index), QByteArray("aaaa")); // the buffers keep their contents
}

void TestTransfer::m72MissedFileIsReported()
{
    M72Protocol protocol;
    StdoutCapture capture;
    for (const Chunk& c : Chunks{{1, 0, 1, 1}, {2, 0, 1, 1}, {4, 0, 1, 1}, {5, 0, 1, 1}}) {
        const std::vector<uint8_t> p = c.payload();
        protocol.handleXferData(p.data(), int(p.size()));
    }
    QCOMPARE(capture.finish(), QByteArray("missed packet\n"));
    QCOMPARE(protocol.xferState().missed, 1);
}

void TestTransfer::m70DestinationReplacedWhileChunksArrive()
{
    // The communication thread keeps copying chunks while the owner swaps
    // destinations; once a swap returns, the replaced vector must stay as it
    // is, so its owner may free it.
    M70Protocol protocol;
    std::atomic<bool> stop{false};
    std::atomic<int> handled{0};
    // Chunks of alternating contents, so a late write shows in the vector.
    const std::vector<uint8_t> chunks[2] = {Chunk{1, 0, 64, 64}.payload(),
                                            Chunk{2, 0, 64, 64}.payload()};
    std::thread comm([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::vector<uint8_t>& chunk = chunks[i % 2];
            protocol.handleXferData(chunk.data(), int(chunk.size()), nullptr);
            handled.fetch_add(1);
        }
    });

    int stale = 0;
    for (int round = 0; round < 200; ++round) {
        auto armed = std::make_unique<std::vector<char>>(64, '\0');
        protocol.setXferDestination(armed.get());
        const int seen = handled.load();
        while (handled.load() < seen + 2) {
        }
        protocol.setXferDestination(round % 2 ? nullptr : new std::vector<char>(64, '\0'));
        std::vector<char>* replacement = protocol.xferDestination();
        const std::vector<char> snapshot = *armed;
        const int after = handled.load();
        while (handled.load() < after + 2) {
        }
        if (*armed != snapshot)
            ++stale;
        protocol.setXferDestination(nullptr);
        delete replacement;
    }
    stop.store(true);
    comm.join();
    QCOMPARE(stale, 0);
}

void TestTransfer::chunksReachTransferProtocolBoundSecond()
{
    // The status panels bind the common protocol first; the chunks must still
    // reach the transfer protocol, not whatever sits at index 0.
    fake::FakeInstrument dev;
    const int port = dev.listen();
    QVERIFY(port > 0);
    dev.set_identity({.text = "L0001234"});

    // One connection per family: the first handler registered for a message
    // id takes its frames, and both families use 9003.
    MXXDevice m70Device;
    MXXDevice m72Device;
    QVERIFY(connectOverLoopback(m70Device, port, kWaitMs));
    QVERIFY(connectOverLoopback(m72Device, port, kWaitMs));
    std::tr1::shared_ptr<M70Protocol> m70(new M70Protocol);
    std::tr1::shared_ptr<M72Protocol> m72(new M72Protocol);
    QVERIFY(m70Device.addProtocol(std::tr1::shared_ptr<Protocol>(new M17Protocol)));
    QVERIFY(m70Device.addProtocol(m70));
    QVERIFY(m72Device.addProtocol(std::tr1::shared_ptr<Protocol>(new M17Protocol)));
    QVERIFY(m72Device.addProtocol(m72));

    PostedEvents posted(m70Device);
    FileReceiver receiver;
    // Emitted on the communication thread: a queued connection brings the
    // file to the receiver's thread.
    connect(m72.get(), &M72Protocol::xferComplete, &receiver, &FileReceiver::onFile,
            Qt::QueuedConnection);
    std::vector<char> target(6, '\0');
    m70->setXferDestination(&target);

    for (const Chunk& c : Chunks{{1, 0, 4, 6}, {2, 4, 2, 6}})
        dev.send({.command = 9003, .payload = c.payload()});
    QTRY_COMPARE_WITH_TIMEOUT(receiver.files.size(), 1, kWaitMs);
    QCOMPARE(receiver.files[0], QByteArray("aaaabb"));
    QTRY_COMPARE_WITH_TIMEOUT(posted.data.size(), 1, kWaitMs);
    const auto done = posted.data[0].value<std::tr1::shared_ptr<M70_xfer_complete_t>>();
    QVERIFY(done);
    QCOMPARE(done->chunk_number(), 2u);
    QCOMPARE(done->total_size(), 6u);
    QCOMPARE(posted.kinds[0], 219);
    QCOMPARE(QByteArray(target.data(), 6), QByteArray("aaaabb"));
    QCOMPARE(m70->xferProgress(), 100.0f);
    m70->setXferDestination(nullptr);
    m70Device.disconnectDevice();
    m72Device.disconnectDevice();
}

QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
