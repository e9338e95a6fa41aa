// Message callback patterns: what each posts to the device object for a
// frame, short payloads, spectrum building, metatype names and a queued
// text-signature connection across threads.

#include <QtTest>

#include <cstring>
#include <new>
#include <vector>

#include "device/MXXDevice.h"
#include "device/MessageCallbacks.h"
#include "devlink/identify.h"

// Records live in the global namespace, as the device records do: Qt takes a
// metatype's name from the compiler's spelling of the type, and a namespace
// would become part of it.
#pragma pack(push, 1)
struct TestRecord50
{
    // The record's first two bytes; raiseCode adds 1000 to it and the tests read it back as the
    // record's code.
    quint16 code;
    unsigned char rest[48];
};
// Two u32 filled from the payload by valueCallback; a payload shorter than 8 bytes leaves the
// remaining bytes zero.
struct TestValue8
{
    quint32 a;
    quint32 b;
};
#pragma pack(pop)
// recordCopiesFixedSize walks all 50 bytes, so the packing must leave no padding.
static_assert(sizeof(TestRecord50) == 50, "packed record");

Q_DECLARE_METATYPE(std::tr1::shared_ptr<TestRecord50>)
Q_DECLARE_METATYPE(TestValue8)

namespace {

// A namespace-scope array, so it has static storage and can be a template argument; its text comes
// back as the first string of the tag event.
constexpr char kGammaTag[] = "gamma_20hz";

// Adjusts the copied record before it is posted: code 7 in the payload arrives as 1007.
void raiseCode(TestRecord50& r)
{
    r.code = static_cast<quint16>(r.code + 1000);
}

// An adjuster that also receives the payload length; the 6-byte payload in valueByOwnMetatype
// makes b equal 6.
void lengthIntoB(TestValue8& v, int payloadLength)
{
    v.b = static_cast<quint32>(payloadLength);
}

// Stands for a spectrum builder whose allocation fails, so the test can show the callback returns
// 0 and posts nothing.
std::tr1::shared_ptr<Spectrum> throwingBuilder(const unsigned char*, int)
{
    throw std::bad_alloc();
}

// A frame as the reader hands it over: header, payload, XOR. The buffer
// behind the payload is filled with 0xAA, standing for an earlier, longer
// frame, so a callback that reads past its payload shows it.
std::vector<unsigned char> frameBytes(int command, const QByteArray& payload)
{
    // 12 header bytes plus room for the largest payload, all preset to 0xAA so a byte read past
    // the XOR byte is never mistaken for zero.
    std::vector<unsigned char> f(12 + 65536, 0xAA);
    // The length field counts the payload plus its trailing XOR byte: a 50-byte payload gives 51.
    const quint16 length = static_cast<quint16>(payload.size() + 1);
    std::memcpy(f.data(), "KTVL", 4);
    // Command and length are stored little-endian: 10005 = 0x2715 gives bytes 0x15 then 0x27.
    f[4] = command & 0xFF;
    f[5] = (command >> 8) & 0xFF;
    f[6] = length & 0xFF;
    f[7] = length >> 8;
    f[8] = f[9] = f[10] = 0;
    // Byte 11 is the XOR of header bytes 0 to 10.
    unsigned char x = 0;
    for (int i = 0; i < 11; ++i)
        x ^= f[i];
    f[11] = x;
    std::memcpy(f.data() + 12, payload.constData(), static_cast<size_t>(payload.size()));
    // The payload XOR sits right after the last payload byte; for an empty payload it is 0 at
    // offset 12.
    unsigned char px = 0;
    for (char c : payload)
        px ^= static_cast<unsigned char>(c);
    f[12 + payload.size()] = px;
    return f;
}

const DeviceFrame* asFrame(const std::vector<unsigned char>& f)
{
    // The pointer aliases the vector's buffer, so the vector must outlive every use of the frame.
    return reinterpret_cast<const DeviceFrame*>(f.data());
}

// Little-endian whatever the host: 0x04030201 becomes the bytes 01 02 03 04.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// Takes the device object's posted messages before it sees them.
class EventTap : public QObject
{
public:
    // Swallows only device events, keeping a copy of each, so the device object never handles
    // them; all other events pass on.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != MXXDeviceEvent::EventType)
            return false;
        // A copy is kept because Qt deletes a posted event once it has been delivered.
        events.append(*static_cast<MXXDeviceEvent*>(e));
        return true;
    }
    QList<MXXDeviceEvent> events;
};

// Moved to a worker thread in queuedTextSignatureAcrossThreads; emitOne builds a record with the
// given code there and emits it.
class RecordEmitter : public QObject
{
    Q_OBJECT
signals:
    void record(std::tr1::shared_ptr<TestRecord50> r);
public slots:
    void emitOne(int code)
    {
        std::tr1::shared_ptr<TestRecord50> r(new TestRecord50());
        r->code = static_cast<quint16>(code);
        emit record(r);
    }
};

class RecordReceiver : public QObject
{
    Q_OBJECT
public slots:
    // Runs in whichever thread delivers the queued call; the thread is stored so the test can
    // check it is the receiver's own.
    void onRecord(std::tr1::shared_ptr<TestRecord50> r)
    {
        received.append(r);
        thread = QThread::currentThread();
    }

public:
    QList<std::tr1::shared_ptr<TestRecord50>> received;
    QThread* thread = nullptr;
};

} // namespace

class TestCallbacks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordCopiesFixedSize_data();
    void recordCopiesFixedSize();
    void recordAdjustsCopy();
    void tagIsUnsignedText_data();
    void tagIsUnsignedText();
    void spectrometerSpectrumFields();
    void spectrumCountCutToPayload_data();
    void spectrumCountCutToPayload();
    void spectrumTypeCodes_data();
    void spectrumTypeCodes();
    void valueByOwnMetatype();
    void ignoredAndFailedPostNothing();
    void queuedTextSignatureAcrossThreads();
    void deviceEventTypeReservedAndCopyable();
    void familyIdsMatchIdentification_data();
    void familyIdsMatchIdentification();

private:
    // Delivers, synchronously and of every type, the events already posted to the device, so the
    // tap holds them before the checks run.
    void pump() { QCoreApplication::sendPostedEvents(device, 0); }
    MXXDevice* device = nullptr;
    EventTap* tap = nullptr;
};

// Runs before each test function: a fresh device and tap, with the tap installed so events posted
// by the callbacks reach it. The payload types are registered under the names the checks compare.
void TestCallbacks::init()
{
    detail::registerPayloadType<std::tr1::shared_ptr<TestRecord50>>("std::tr1::shared_ptr<TestRecord50>");
    detail::registerPayloadType<TestValue8>("TestValue8");
    device = new MXXDevice;
    tap = new EventTap;
    device->installEventFilter(tap);
}

void TestCallbacks::cleanup()
{
    delete device;
    delete tap;
    device = nullptr;
    tap = nullptr;
}

// Longer, equal, shorter and empty payloads against the 50-byte record.
void TestCallbacks::recordCopiesFixedSize_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::newRow("longer than the record") << 60;
    QTest::newRow("exactly the record") << 50;
    QTest::newRow("short: 20 bytes") << 20;
    QTest::newRow("empty") << 0;
}

void TestCallbacks::recordCopiesFixedSize()
{
    QFETCH(int, payloadSize);
    QByteArray payload(payloadSize, '\0');
    // Payload byte i holds i + 1, so no payload byte is 0 and a copied byte can be told from a
    // zeroed one.
    for (int i = 0; i < payloadSize; ++i)
        payload[i] = static_cast<char>(i + 1);
    const auto f = frameBytes(10005, payload);

    // Called directly as the frame reader would: connection 7, a null second argument and the
    // device's owner to post to; 0 is returned.
    QCOMPARE((recordCallback<TestRecord50, 23>(7, nullptr, asFrame(f), device->callbackOwner())), 0);
    pump();

    QCOMPARE(tap->events.size(), 1);
    const MXXDeviceEvent& e = tap->events.first();
    // The kind is the template argument 23, the connection id is the first call argument 7, and
    // the event type is 1001.
    QCOMPARE(e.kind(), 23);
    QCOMPARE(e.connectionId(), 7);
    QCOMPARE(int(e.type()), 1001);
    QCOMPARE(QByteArray(e.data().typeName()), QByteArray("std::tr1::shared_ptr<TestRecord50>"));
    const auto record = e.data().value<std::tr1::shared_ptr<TestRecord50>>();
    QVERIFY(record);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record.get());
    // Only the first min(payload, 50) bytes are copied and the rest zeroed: with 20 bytes, bytes
    // 0-19 are 1..20 and 20-49 are 0; with 60, the bytes are 1..50; the 0xAA filler never shows.
    for (int i = 0; i < 50; ++i)
        QCOMPARE(int(bytes[i]), i < payloadSize ? i + 1 : 0);
}

void TestCallbacks::recordAdjustsCopy()
{
    // A 2-byte payload: code 7 little-endian, the rest of the record zero.
    const auto f = frameBytes(10017, QByteArray("\x07\x00", 2));
    recordCallback<TestRecord50, 23, raiseCode>(1, nullptr, asFrame(f), device->callbackOwner());
    pump();
    QCOMPARE(tap->events.size(), 1);
    QCOMPARE(int(tap->events[0].data().value<std::tr1::shared_ptr<TestRecord50>>()->code), 1007);
}

// The first four payload bytes read as a little-endian unsigned number: FF FF FF FF is 4294967295,
// not -1; 05 01 is 0x0105 = 261 with the missing bytes as zero; a fifth byte is ignored.
void TestCallbacks::tagIsUnsignedText_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("number");
    QTest::newRow("all ones") << QByteArray("\xFF\xFF\xFF\xFF", 4) << "4294967295";
    QTest::newRow("one, longer payload") << QByteArray("\x01\x00\x00\x00\x09", 5) << "1";
    QTest::newRow("two bytes only") << QByteArray("\x05\x01", 2) << "261";
    QTest::newRow("empty") << QByteArray() << "0";
}

void TestCallbacks::tagIsUnsignedText()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, number);
    const auto f = frameBytes(10004, payload);
    tagCallback<23, kGammaTag>(3, nullptr, asFrame(f), device->callbackOwner());
    pump();
    QCOMPARE(tap->events.size(), 1);
    // The tag event carries a string list: the tag, then the number as text.
    QCOMPARE(tap->events[0].data().typeId(), QMetaType::QStringList);
    QCOMPARE(tap->events[0].data().toStringList(), (QStringList{"gamma_20hz", number}));
}

namespace {

// A spectrometer spectrum message: header fields then n u32 channels at 126.
QByteArray spectrometerPayload(quint16 code, quint32 declared, int present)
{
    // 126 header bytes plus 4 per channel actually present; the declared count at offset 2 is
    // written separately so the two can disagree.
    QByteArray p(126 + 4 * present, '\0');
    // replace with an equal length overwrites in place, so the payload size never changes.
    auto put = [&p](int at, const QByteArray& bytes) { p.replace(at, bytes.size(), bytes); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    auto u64 = [](quint64 v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); };
    auto f32 = [](float v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    put(0, u16(code));
    put(2, le32(declared));
    put(6, u16(662));      // FWHM x 100
    put(8, u16(41));       // sequence number
    put(14, f32(2.5f));    // deviceFloat2
    put(20, le32(20));     // deviceInt2
    put(24, le32(24));     // deviceInt1
    put(28, f32(28.5f));   // deviceFloat1
    put(44, le32(44));
    put(48, le32(48));
    put(52, le32(52));
    put(56, le32(56));
    // All ones, read back as deviceInt7 = -1.
    put(104, le32(0xFFFFFFFFu));
    // Values above 32 bits, so a field read as only 32 bits would lose the high word.
    put(108, u64(0x100000002ull)); // clock time
    put(116, u64(0x100000001ull)); // live time
    put(124, u16(1234));           // total count
    // Channel i holds 3 * i, which the checks rebuild.
    for (int i = 0; i < present; ++i)
        put(126 + 4 * i, le32(static_cast<quint32>(i * 3)));
    return p;
}

} // namespace

void TestCallbacks::spectrometerSpectrumFields()
{
    // Code 1, four channels declared and four present: 0, 3, 6, 9.
    const auto f = frameBytes(10002, spectrometerPayload(1, 4, 4));
    spectrumCallback<23, detail::spectrometerSpectrum>(9, nullptr, asFrame(f), device->callbackOwner());
    pump();
    QCOMPARE(tap->events.size(), 1);
    QCOMPARE(QByteArray(tap->events[0].data().typeName()), QByteArray("std::tr1::shared_ptr<Spectrum>"));
    const auto s = tap->events[0].data().value<std::tr1::shared_ptr<Spectrum>>();
    QVERIFY(s);
    QCOMPARE(s->data(), (DataType{0, 3, 6, 9}));
    QCOMPARE(s->channels(), 4);
    QCOMPARE(s->liveTime(), 0x100000001ull);
    QCOMPARE(s->clockTime(), 0x100000002ull);
    QCOMPARE(s->totalCount(), 1234u);
    QCOMPARE(s->sequenceNum(), 41u);
    // 662 from offset 6 divided by 100; QCOMPARE on floats compares fuzzily.
    QCOMPARE(s->fwhmCs137(), 6.62f);
    QCOMPARE(s->spectrumType(), 1);
    QCOMPARE(s->deviceFloat1(), 28.5f);
    QCOMPARE(s->deviceInt1(), 24);
    QCOMPARE(s->deviceInt2(), 20);
    QCOMPARE(s->deviceFloat2(), 2.5f);
    QCOMPARE(s->deviceInt3(), 44);
    QCOMPARE(s->deviceInt4(), 48);
    QCOMPARE(s->deviceInt5(), 52);
    QCOMPARE(s->deviceInt6(), 56);
    QCOMPARE(s->deviceInt7(), -1);
}

void TestCallbacks::spectrumCountCutToPayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("channels");
    // The channel count is the smaller of the declared count and the whole channels present: 1024
    // declared with 3 present gives 3, 2 declared with 5 present gives 2, and a payload shorter
    // than the 126-byte header gives 0.
    QTest::newRow("declares 1024, carries 3") << spectrometerPayload(1, 1024, 3) << 3;
    QTest::newRow("declares all ones, carries 2") << spectrometerPayload(1, 0xFFFFFFFFu, 2) << 2;
    QTest::newRow("declares 2, carries 5") << spectrometerPayload(1, 2, 5) << 2;
    QTest::newRow("header only") << spectrometerPayload(1, 16, 0) << 0;
    QTest::newRow("shorter than the header") << QByteArray(40, '\x01') << 0;
    // A channel cut in the middle does not count.
    QTest::newRow("half a channel") << spectrometerPayload(1, 8, 2) + QByteArray(2, '\x7F') << 2;
}

void TestCallbacks::spectrumCountCutToPayload()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, channels);
    const auto f = frameBytes(10002, payload);
    spectrumCallback<23, detail::spectrometerSpectrum>(1, nullptr, asFrame(f), device->callbackOwner());
    pump();
    // A short or header-only payload still posts one spectrum, only with fewer channels.
    QCOMPARE(tap->events.size(), 1);
    const auto s = tap->events[0].data().value<std::tr1::shared_ptr<Spectrum>>();
    QCOMPARE(int(s->size()), channels);
    QCOMPARE(s->channels(), channels);
    for (int i = 0; i < channels; ++i)
        QCOMPARE(s->data()[i], quint32(i * 3));
}

void TestCallbacks::spectrumTypeCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("type");
    // Codes 1, 3, 5 and 6 keep their number, 2 becomes 4 and 4 becomes 2; the codes 0 and 9 become
    // 0.
    QTest::newRow("1 live") << 1 << 1;
    QTest::newRow("2 Cs stabilisation") << 2 << 4;
    QTest::newRow("3 assay") << 3 << 3;
    QTest::newRow("4 accumulated") << 4 << 2;
    QTest::newRow("5 background") << 5 << 5;
    QTest::newRow("6 identification") << 6 << 6;
    QTest::newRow("0 unknown") << 0 << 0;
    QTest::newRow("9 unknown") << 9 << 0;
}

void TestCallbacks::spectrumTypeCodes()
{
    QFETCH(int, code);
    QFETCH(int, type);
    const auto f = frameBytes(10002, spectrometerPayload(static_cast<quint16>(code), 1, 1));
    spectrumCallback<23, detail::spectrometerSpectrum>(1, nullptr, asFrame(f), device->callbackOwner());
    pump();
    QCOMPARE(tap->events.size(), 1);
    QCOMPARE(tap->events[0].data().value<std::tr1::shared_ptr<Spectrum>>()->spectrumType(), type);
}

void TestCallbacks::valueByOwnMetatype()
{
    // Six payload bytes for an 8-byte value: the last two bytes of b lie past the payload.
    const auto f = frameBytes(9405, QByteArray("\x01\x02\x03\x04\x05\x06", 6));
    valueCallback<TestValue8, 7>(2, nullptr, asFrame(f), device->callbackOwner());
    // The same frame again with an adjuster, so the second event shows b replaced by the payload
    // length 6.
    valueCallback<TestValue8, 7, lengthIntoB>(2, nullptr, asFrame(f), device->callbackOwner());
    pump();
    QCOMPARE(tap->events.size(), 2);
    QCOMPARE(QByteArray(tap->events[0].data().typeName()), QByteArray("TestValue8"));
    const TestValue8 v = tap->events[0].data().value<TestValue8>();
    // Bytes 01 02 03 04 read little-endian.
    QCOMPARE(v.a, 0x04030201u);
    QCOMPARE(v.b, 0x0605u); // bytes past the payload read as zero
    QCOMPARE(tap->events[0].kind(), 7);
    QCOMPARE(tap->events[1].data().value<TestValue8>().b, 6u);
}

void TestCallbacks::ignoredAndFailedPostNothing()
{
    // Any 10-byte frame serves here; none of the calls below may post.
    const auto f = frameBytes(2030, QByteArray(10, '\x01'));
    QCOMPARE(ignoreCallback<>(1, nullptr, asFrame(f), device->callbackOwner()), 0);
    // A builder that runs out of memory: nothing posted, nothing thrown.
    QCOMPARE((spectrumCallback<1, throwingBuilder>(1, nullptr, asFrame(f), device->callbackOwner())), 0);
    // No owner (a connection opened without a device object): nothing posted.
    QCOMPARE((recordCallback<TestRecord50, 23>(1, nullptr, asFrame(f), nullptr)), 0);
    // With no target object there is nothing to post to, so the call reports false.
    QVERIFY(!detail::postDeviceEvent(nullptr, 1, 1, QVariant(1)));
    QVERIFY(!detail::deviceProtocol(nullptr, 0));
    pump();
    QCOMPARE(tap->events.size(), 0);
}

void TestCallbacks::queuedTextSignatureAcrossThreads()
{
    // A queued connection made from SIGNAL/SLOT text finds the argument type by name, so the
    // registered metatype name must match the spelling in the signature exactly.
    QCOMPARE(QByteArray(QMetaType::fromType<std::tr1::shared_ptr<TestRecord50>>().name()),
             QByteArray("std::tr1::shared_ptr<TestRecord50>"));
    QCOMPARE(QMetaType::fromName("std::tr1::shared_ptr<TestRecord50>"),
             QMetaType::fromType<std::tr1::shared_ptr<TestRecord50>>());

    QThread thread;
    RecordEmitter emitter;
    // The emitter's slots now run in the worker thread; the receiver stays in this one.
    emitter.moveToThread(&thread);
    RecordReceiver receiver;
    QVERIFY(QObject::connect(&emitter, SIGNAL(record(std::tr1::shared_ptr<TestRecord50>)), &receiver,
                             SLOT(onRecord(std::tr1::shared_ptr<TestRecord50>)), Qt::QueuedConnection));
    thread.start();
    // Queued, so emitOne runs in the worker thread, and its signal crosses back to the receiver's
    // thread.
    QMetaObject::invokeMethod(&emitter, "emitOne", Qt::QueuedConnection, Q_ARG(int, 42));
    // Waits up to 10 seconds while processing this thread's events, which is where the queued slot
    // call is delivered.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.received.size(), 1, 10000);
    QCOMPARE(int(receiver.received[0]->code), 42);
    QCOMPARE(receiver.thread, QThread::currentThread());
    // The thread must be stopped before the QThread object is destroyed at the end of the
    // function.
    thread.quit();
    thread.wait();
}

void TestCallbacks::deviceEventTypeReservedAndCopyable()
{
    // Reserving 1001 succeeds, after which Qt hands out a different number when 1001 is asked for
    // again.
    QVERIFY(MXXDeviceEvent::reserveType());
    QVERIFY(QEvent::registerEventType(1001) != 1001); // nobody else can take it

    std::tr1::shared_ptr<TestRecord50> r(new TestRecord50());
    MXXDeviceEvent original(23, QVariant::fromValue(r), 5);
    original.setAccepted(false);
    // The copy keeps type, kind, connection id and accepted flag, and shares the very same record
    // pointer rather than a copy of it.
    MXXDeviceEvent copy(original);
    QCOMPARE(int(copy.type()), 1001);
    QCOMPARE(copy.kind(), 23);
    QCOMPARE(copy.connectionId(), 5);
    QCOMPARE(copy.isAccepted(), false);
    QCOMPARE(copy.data().value<std::tr1::shared_ptr<TestRecord50>>().get(), r.get());
    MXXDeviceEvent assigned(1, QVariant());
    assigned = original;
    QCOMPARE(assigned.kind(), 23);
    // clone() must return a full MXXDeviceEvent for this cast to be valid; the connection id
    // survives it.
    std::unique_ptr<QEvent> cloned(original.clone());
    QCOMPARE(static_cast<MXXDeviceEvent*>(cloned.get())->connectionId(), 5);
    // Without the third argument the connection id is 0.
    QCOMPARE(MXXDeviceEvent(3, QVariant()).connectionId(), 0);
}

void TestCallbacks::familyIdsMatchIdentification_data()
{
    // The device layer's table against the link library's identification.
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("library");
    // One row per family, so a mismatch names the family in the failing row.
    QTest::newRow("none") << int(DeviceType::None) << DEVICE_TYPE_NONE;
    QTest::newRow("M15") << int(DeviceType::M15) << DEVICE_TYPE_M15;
    QTest::newRow("M16") << int(DeviceType::M16) << DEVICE_TYPE_M16;
    QTest::newRow("M17") << int(DeviceType::M17) << DEVICE_TYPE_M17;
    QTest::newRow("M18") << int(DeviceType::M18) << DEVICE_TYPE_M18;
    QTest::newRow("M20") << int(DeviceType::M20) << DEVICE_TYPE_M20;
    QTest::newRow("M21") << int(DeviceType::M21) << DEVICE_TYPE_M21;
    QTest::newRow("M22") << int(DeviceType::M22) << DEVICE_TYPE_M22;
    QTest::newRow("M23") << int(DeviceType::M23) << DEVICE_TYPE_M23;
    QTest::newRow("M24") << int(DeviceType::M24) << DEVICE_TYPE_M24;
    QTest::newRow("M26") << int(DeviceType::M26) << DEVICE_TYPE_M26;
    QTest::newRow("M28") << int(DeviceType::M28) << DEVICE_TYPE_M28;
    QTest::newRow("M30") << int(DeviceType::M30) << DEVICE_TYPE_M30;
    QTest::newRow("M32") << int(DeviceType::M32) << DEVICE_TYPE_M32;
    QTest::newRow("M34") << int(DeviceType::M34) << DEVICE_TYPE_M34;
    QTest::newRow("M36") << int(DeviceType::M36) << DEVICE_TYPE_M36;
    QTest::newRow("M38") << int(DeviceType::M38) << DEVICE_TYPE_M38;
    QTest::newRow("M40") << int(DeviceType::M40) << DEVICE_TYPE_M40;
    QTest::newRow("M41") << int(DeviceType::M41) << DEVICE_TYPE_M41;
    QTest::newRow("M48") << int(DeviceType::M48) << DEVICE_TYPE_M48;
    QTest::newRow("M50") << int(DeviceType::M50) << DEVICE_TYPE_M50;
    QTest::newRow("M51") << int(DeviceType::M51) << DEVICE_TYPE_M51;
    QTest::newRow("M52") << int(DeviceType::M52) << DEVICE_TYPE_M52;
    QTest::newRow("M55") << int(DeviceType::M55) << DEVICE_TYPE_M55;
    QTest::newRow("M56") << int(DeviceType::M56) << DEVICE_TYPE_M56;
    QTest::newRow("M58") << int(DeviceType::M58) << DEVICE_TYPE_M58;
    QTest::newRow("M60") << int(DeviceType::M60) << DEVICE_TYPE_M60;
    QTest::newRow("M70") << int(DeviceType::M70) << DEVICE_TYPE_M70;
    QTest::newRow("M71") << int(DeviceType::M71) << DEVICE_TYPE_M71;
    QTest::newRow("M72") << int(DeviceType::M72) << DEVICE_TYPE_M72;
    QTest::newRow("MCH") << int(DeviceType::MCH) << DEVICE_TYPE_MCH;
    QTest::newRow("unidentified") << int(DeviceType::Unidentified) << DEVICE_TYPE_UNIDENTIFIED;
}

void TestCallbacks::familyIdsMatchIdentification()
{
    QFETCH(int, layer);
    QFETCH(int, library);
    QCOMPARE(layer, library);
}

QTEST_GUILESS_MAIN(TestCallbacks)
#include "tst_callbacks.moc"
