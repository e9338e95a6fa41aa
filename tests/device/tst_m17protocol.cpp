// The common command protocol against the fake instrument's M17 persona:
// each command's request and result, and output arguments left alone when
// the device refuses or stays silent.

#include <QtTest>

#include <cstring>

#include "device/M17Protocol.h"
#include "device_test_support.h"
#include "support_qt/device_link.h"

using namespace devtest;

namespace {

// One generous limit used for connecting and for every wait on the fake instrument.
constexpr int kWaitMs = 15000;

// Each value becomes four little-endian bytes in order, so {2027, 1} gives eight bytes.
std::vector<uint8_t> i32s(std::initializer_list<qint32> values)
{
    std::vector<uint8_t> out;
    for (qint32 v : values) {
        const auto b = le32(static_cast<quint32>(v));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The last request of a command, as the instrument received it.
std::vector<uint8_t> lastPayload(fake::FakeInstrument& dev, int command)
{
    // Gives an empty vector when the command never arrived, so the comparison fails instead of
    // reading past an empty list.
    const auto requests = dev.received(command);
    return requests.empty() ? std::vector<uint8_t>{} : requests.back().frame.payload;
}

} // namespace

// Each test gets a new fake instrument with the M17 persona on a loopback port, a device connected
// to it, and an M17Protocol bound to that device.
class TestM17Protocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void identity();
    void unboundFailsWithoutTouchingOutputs();
    void readCommands();
    void writeCommands();
    void write8104Field_data();
    void write8104Field();
    void failureLeavesOutputs_data();
    void failureLeavesOutputs();
    void read8100TakesReplyParameter();
    void read8100SilentUntilConnectionEnds();

private:
    fake::FakeInstrument* dev = nullptr;
    MXXDevice* device = nullptr;
    std::tr1::shared_ptr<M17Protocol> m17;
};

void TestM17Protocol::initTestCase()
{
    // Paired with comm_shutdown in cleanupTestCase; it runs once for the whole test run, not once
    // per test.
    QCOMPARE(comm_init(), 0);
}

void TestM17Protocol::cleanupTestCase()
{
    comm_shutdown();
}

void TestM17Protocol::init()
{
    // Order matters: listen before choosing the persona, connect before checking the identified
    // type 3, and only then add the protocol.
    dev = new fake::FakeInstrument;
    const int port = dev->listen();
    QVERIFY(port > 0);
    QVERIFY(dev->use_persona("M17"));
    device = new MXXDevice;
    m17.reset(new M17Protocol);
    QVERIFY(connectOverLoopback(*device, port, kWaitMs));
    QCOMPARE(device->type(), 3);
    QVERIFY(device->addProtocol(m17));
}

void TestM17Protocol::cleanup()
{
    // The device goes before the protocol and the fake instrument, so the client side closes the
    // connection first.
    delete device;
    device = nullptr;
    m17.reset();
    delete dev;
    dev = nullptr;
}

void TestM17Protocol::identity()
{
    QCOMPARE(m17->type(), 3);
    // The class name is the base class's, so M17Protocol adds no meta-object of its own.
    QCOMPARE(m17->metaObject()->className(), "Protocol");
    QVERIFY(m17->isBound());
    QCOMPARE(m17->handle(), device->handle());
    QVariant anything = QVariant::fromValue(QStringList{"alarms", "1"});
    // receiveData rejects any variant, including a well-formed string list.
    QVERIFY(!m17->receiveData(anything));
}

void TestM17Protocol::unboundFailsWithoutTouchingOutputs()
{
    // Without a device, every call returns failure or an empty result and leaves its output
    // argument as passed in.
    M17Protocol p;
    QVERIFY(!p.isBound());
    const QDateTime before(QDate(2001, 2, 3), QTime(4, 5, 6));
    QDateTime dt = before;
    QVERIFY(!p.getDateTime(dt));
    QCOMPARE(dt, before);
    QVERIFY(!p.setDateTime(before));
    QVERIFY(!p.restart());
    QVERIFY(p.readIdent().isEmpty());
    QVERIFY(p.read8001().isEmpty());
    QVERIFY(!p.write8104("abc"));
    quint32 v = 77;
    QVERIFY(!p.read8008(v));
    QVERIFY(!p.read8100(v));
    QCOMPARE(v, 77u);
    QVERIFY(!p.write8105(v));
    QVERIFY(!p.write8103(1, 2));
    unsigned char block[64];
    std::memset(block, 0x5A, sizeof block);
    QVERIFY(!p.query8101(1, block));
    QCOMPARE(int(block[63]), 0x5A);
    QVERIFY(!p.write8102(1, block, 4));
    QVERIFY(!p.closeConnection());
}

void TestM17Protocol::readCommands()
{
    QDateTime dt;
    QVERIFY(m17->getDateTime(dt));
    QCOMPARE(dt, QDateTime(QDate(2026, 12, 17), QTime(3, 4, 5, 0)));

    // Eight characters and no terminator: all eight, nothing more.
    QCOMPARE(m17->readIdent(), QStringLiteral("Q17A1234"));
    QCOMPARE(m17->read8001(), QStringLiteral("DEVINFO1"));
    // The reply has a NUL after two characters, and read8001 stops there.
    dev->on_command(8001, {.payload = fake::bytes_of(std::string("AB\0CDEFG", 8))});
    QCOMPARE(m17->read8001(), QStringLiteral("AB"));

    quint32 v = 0;
    QVERIFY(m17->read8008(v));
    QCOMPARE(v, 0x11223344u);

    unsigned char block[64] = {};
    QVERIFY(m17->query8101(3, block));
    for (int i = 0; i < 64; ++i)
        QCOMPARE(int(block[i]), 3 + i);
    // The block number goes out as a 16-bit little-endian value, so 3 becomes {3, 0}.
    QCOMPARE(lastPayload(*dev, 8101), (std::vector<uint8_t>{3, 0}));
}

void TestM17Protocol::writeCommands()
{
    QVERIFY(m17->setDateTime(QDateTime(QDate(2027, 1, 2), QTime(13, 14, 15, 999))));
    // Six 32-bit fields from year to second; the 999 milliseconds are not sent.
    QCOMPARE(dev->state("m17.date_time"), i32s({2027, 1, 2, 13, 14, 15}));

    QVERIFY(m17->write8105(0xCAFEBABEu));
    QCOMPARE(dev->state("m17.8105"), le32(0xCAFEBABEu));

    QVERIFY(m17->write8103(5, -1));
    // Both arguments go out as 32-bit little-endian values, so -1 becomes four 0xFF bytes.
    QCOMPARE(dev->state("m17.8103"), (std::vector<uint8_t>{5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    const unsigned char data[5] = {9, 8, 7, 6, 5};
    QVERIFY(m17->write8102(0x1234, data, 5));
    // The stored state is keyed by the decimal address: 0x1234 is 4660.
    QCOMPARE(dev->state("m17.8102.4660"), (std::vector<uint8_t>{9, 8, 7, 6, 5}));
    // A zero length with null data is accepted.
    QVERIFY(m17->write8102(2, nullptr, 0));
    // Lengths the command cannot carry are refused before anything is sent.
    const size_t sent = dev->count(8102);
    QVERIFY(!m17->write8102(2, data, -1));
    QVERIFY(!m17->write8102(2, data, 65533));
    QVERIFY(!m17->write8102(2, nullptr, 4));
    QCOMPARE(dev->count(8102), sent);

    // The restart is sent without waiting: true as soon as it went out.
    dev->on_command(8021, {.silent = true});
    QVERIFY(m17->restart());
    QVERIFY(dev->wait_command(8021, kWaitMs));
}

void TestM17Protocol::write8104Field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    // The field is always 8 bytes: shorter text is padded with zeros and longer text is cut.
    QTest::newRow("3 characters") << "abc" << QByteArray("abc\0\0\0\0\0", 8);
    QTest::newRow("10 characters") << "ABCDEFGHIJ" << QByteArray("ABCDEFGH", 8);
    QTest::newRow("exactly 8") << "12345678" << QByteArray("12345678", 8);
    QTest::newRow("empty") << "" << QByteArray(8, '\0');
    // UTF-8 bytes, cut at the eighth byte.
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xC3\xA4\xC3\xB6xyz")
                               << QByteArray("\xC3\xA4\xC3\xB6xyz\0", 8);
}

void TestM17Protocol::write8104Field()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QVERIFY(m17->write8104(text));
    const auto sent = lastPayload(*dev, 8104);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size())), field);
}

void TestM17Protocol::failureLeavesOutputs_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("silent");
    // Each command gets a refused row and a silent row.
    for (int command : {8001, 8002, 8007, 8008, 8101}) {
        QTest::addRow("%d refused", command) << command << false;
        QTest::addRow("%d silent", command) << command << true;
    }
}

void TestM17Protocol::failureLeavesOutputs()
{
    QFETCH(int, command);
    QFETCH(bool, silent);
    if (command == 8007) {
        // Identification probes share this command. Under load a late answer
        // to a probe could satisfy the request below, so wait until the
        // probing has settled (no new 8007 for a while) before scripting it.
        size_t seen = dev->count(8007);
        // The loop leaves after three 150 ms polls in a row with no new 8007, at least 450 ms of
        // quiet; any new request resets the run.
        for (int quiet = 0; quiet < 3;) {
            QTest::qWait(150);
            const size_t now = dev->count(8007);
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
    }
    fake::Rule rule;
    // A silent rule sends no reply; a refusing rule replies with a refusal.
    if (silent)
        rule.silent = true;
    else
        rule.refuse = true;
    dev->on_command(command, rule);

    switch (command) {
    case 8001:
        QVERIFY(m17->read8001().isEmpty());
        break;
    case 8002: {
        const QDateTime before(QDate(2001, 2, 3), QTime(4, 5, 6));
        QDateTime dt = before;
        QVERIFY(!m17->getDateTime(dt));
        QCOMPARE(dt, before);
        break;
    }
    case 8007:
        QVERIFY(m17->readIdent().isEmpty());
        break;
    case 8008: {
        quint32 v = 77;
        QVERIFY(!m17->read8008(v));
        QCOMPARE(v, 77u);
        break;
    }
    case 8101: {
        unsigned char block[64];
        std::memset(block, 0x5A, sizeof block);
        QVERIFY(!m17->query8101(9, block));
        for (unsigned char b : block)
            QCOMPARE(int(b), 0x5A);
        break;
    }
    }
    // Shows the request reached the instrument, so the failure came from the rule and not from the
    // call giving up before sending.
    QVERIFY(dev->count(command) >= 1);
}

void TestM17Protocol::read8100TakesReplyParameter()
{
    quint32 v = 0;
    QVERIFY(m17->read8100(v));
    QCOMPARE(v, 4321u);
    // The request carries the low 16 bits of its three-minute time-out.
    QCOMPARE(int(dev->received(8100).back().frame.parameter), 48928);

    // Refused with a parameter: the value takes it, the result is false.
    dev->on_command(8100, {.status = 3, .reply_parameter = 99});
    v = 0;
    QVERIFY(!m17->read8100(v));
    QCOMPARE(v, 99u);

    // A reply value overrides the parameter.
    dev->on_command(8100, {.payload = le32(0x01020304u), .reply_parameter = 5});
    QVERIFY(m17->read8100(v));
    QCOMPARE(v, 0x01020304u);
}

void TestM17Protocol::read8100SilentUntilConnectionEnds()
{
    // Nobody waits three minutes in a test: the device goes away instead,
    // which ends the wait at once with no reply.
    dev->on_command(8100, {.silent = true});
    // Waits for the request to arrive, then drops the connection while read8100 is still blocked
    // on this thread; the join comes before the checks so the thread has finished either way.
    std::thread closer([this] {
        dev->wait_command(8100, kWaitMs);
        dev->close_connection();
    });
    quint32 v = 55;
    const bool ok = m17->read8100(v);
    closer.join();
    QVERIFY(!ok);
    QCOMPARE(v, 55u);
}

QTEST_GUILESS_MAIN(TestM17Protocol)
#include "tst_m17protocol.moc"
