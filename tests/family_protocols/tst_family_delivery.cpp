// What the family protocol classes deliver and the class-level tables:
// receiveData as a table over classes and payloads (which signal, if any, and
// the result), M26's status notification, the M18 model and feature tables,
// the M21 and M26 device paths and entry check, and the M21 chunked reads
// against scripted pieces (the caller's buffer is never written past what it
// asked for).
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "protocols/M15Protocol.h"
#include "protocols/M16Protocol.h"
#include "protocols/M18Protocol.h"
#include "protocols/M20Protocol.h"
#include "protocols/M21Protocol.h"
#include "protocols/M22Protocol.h"
#include "protocols/M23Protocol.h"
#include "protocols/M24Protocol.h"
#include "protocols/M26Protocol.h"
#include "protocols/M32Protocol.h"
#include "support/scripted_transact.h"

namespace {

// Builds a fresh object of the named class through a name-to-constructor map, so every row starts
// with an object no earlier row has touched. map::at throws std::out_of_range for a name outside
// the ten keys, so tables may name only these classes.
std::unique_ptr<Protocol> make(const QString& name)
{
    // Built once on the first call. Each lambda allocates with new, and the caller's unique_ptr
    // takes ownership.
    static const std::map<QString, std::function<Protocol*()>> factory = {
        {"M15", [] { return new M15Protocol; }}, {"M16", [] { return new M16Protocol; }},
        {"M18", [] { return new M18Protocol; }}, {"M20", [] { return new M20Protocol; }},
        {"M21", [] { return new M21Protocol; }}, {"M22", [] { return new M22Protocol; }},
        {"M23", [] { return new M23Protocol; }}, {"M24", [] { return new M24Protocol; }},
        {"M26", [] { return new M26Protocol; }}, {"M32", [] { return new M32Protocol; }},
    };
    return std::unique_ptr<Protocol>(factory.at(name)());
}

// Turns a row's payload name into the QVariant handed to receiveData. Pointer payloads are wrapped
// in std::tr1::shared_ptr so the variant carries exactly the pointer metatypes that
// typesAndMetatypes checks. Any name not listed, "empty" among them, falls through to an invalid
// QVariant.
QVariant payload(const QString& name)
{
    if (name == "spectrum")
        return QVariant::fromValue(std::tr1::shared_ptr<Spectrum>(new Spectrum(DataType(4), 1, 2, 3, 4, 0)));
    if (name == "gm-neut")
        return QVariant::fromValue(std::tr1::shared_ptr<M16_gm_neut_total>(new M16_gm_neut_total));
    if (name == "m20-live")
        return QVariant::fromValue(std::tr1::shared_ptr<M20_live_meas_data>(new M20_live_meas_data));
    if (name == "m21-live")
        return QVariant::fromValue(std::tr1::shared_ptr<M21_live_meas_data>(new M21_live_meas_data));
    if (name == "m22-record")
        return QVariant::fromValue(std::tr1::shared_ptr<M22_mca_spect>(new M22_mca_spect));
    if (name == "m24-record")
        return QVariant::fromValue(std::tr1::shared_ptr<M24_mca_spect>(new M24_mca_spect));
    // This payload carries its object by value, not through a pointer. Its status value 5 is the
    // one the M26 row takes without emitting anything.
    if (name == "status-info 5") {
        M23_status_info info;
        info.set_status_value(5);
        return QVariant::fromValue(info);
    }
    if (name == "tag list")
        return QVariant::fromValue(QStringList{"alarms", "1"});
    // An empty pointer that still has the spectrum pointer type. receiveData_data expects every
    // class that takes "spectrum" to take this one too, with the same signal.
    if (name == "null spectrum pointer")
        return QVariant::fromValue(std::tr1::shared_ptr<Spectrum>());
    // An invalid variant that no class takes.
    return QVariant();
}

// The signal each class emits for a payload; absent: false, nothing emitted.
const std::map<QString, std::map<QString, QString>>& deliveries()
{
    // Maps each class to payload name and expected signal name. An empty signal name, as for M26,
    // means the payload is taken but no spy may fire. A class with an empty inner map refuses
    // every payload.
    static const std::map<QString, std::map<QString, QString>> table = {
        {"M15", {{"spectrum", "spectrumData"}, {"null spectrum pointer", "spectrumData"}}},
        {"M16", {{"spectrum", "spectrumData"}, {"gm-neut", "gmNeutData"}}},
        {"M18", {}},
        {"M20", {{"m20-live", "spectrumData"}}},
        {"M21", {{"m21-live", "spectrumData"}}},
        {"M22", {{"spectrum", "spectrumData"}}},
        {"M23", {}},
        {"M24", {{"m24-record", "spectrumData"}}},
        // A notification of any other value is taken (true) without a signal.
        {"M26", {{"status-info 5", ""}}},
        {"M32", {}},
    };
    return table;
}

// Spies on every signal a class adds to Protocol's.
std::map<QString, std::shared_ptr<QSignalSpy>> spiesOn(Protocol& p)
{
    // The key is the bare method name without its signature, so two signals sharing one name would
    // end up with a single spy.
    std::map<QString, std::shared_ptr<QSignalSpy>> spies;
    const QMetaObject* mo = p.metaObject();
    // Starting at Protocol's own method count skips every method of Protocol and QObject. Signals
    // declared between Protocol and the concrete class are still spied on: for M26 that includes
    // M23's.
    for (int i = Protocol::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal)
            spies[QString::fromLatin1(m.name())] = std::make_shared<QSignalSpy>(&p, m);
    }
    return spies;
}

} // namespace

class TestFamilyDelivery : public QObject
{
    Q_OBJECT

private slots:
    void receiveData_data();
    void receiveData();
    void m26Notification_data();
    void m26Notification();
    void m26WithoutPoller();
    void typesAndMetatypes();
    void m18Models_data();
    void m18Models();
    void m18Features_data();
    void m18Features();
    void m21DevicePath_data();
    void m21DevicePath();
    void m26FilePaths();
    void m26EntryCheck();
    void m21ReadFile_data();
    void m21ReadFile();
    void m21ReadMeasurement_data();
    void m21ReadMeasurement();
    void m21RecordFiles();
};

// Crosses every class in deliveries() with every payload name, so each class also gets rows for
// payloads it must refuse. Listed payloads are taken with their signal. Every other pair expects
// false and no signal.
void TestFamilyDelivery::receiveData_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("signal");
    const QStringList payloads = {"spectrum", "gm-neut", "m20-live", "m21-live", "m22-record",
                                  "m24-record", "status-info 5", "tag list", "empty",
                                  "null spectrum pointer"};
    // std::map iterates in key order, so row names and their order stay the same from run to run.
    for (const auto& [family, map] : deliveries()) {
        for (const QString& p : payloads) {
            const auto it = map.find(p);
            // The null spectrum pointer counts as taken whenever the class takes "spectrum". For
            // example, M22 has no entry for it, but it has "spectrum", so the row expects true.
            const bool taken = it != map.end() || (p == "null spectrum pointer" && map.count("spectrum"));
            // Covers the same null-pointer case: it borrows the spectrum signal, so M22's
            // null-pointer row expects spectrumData. A refused payload gets an empty name, and no
            // spy is called that.
            const QString signal = it != map.end() ? it->second
                                   : taken ? map.at("spectrum") : QString();
            // Row names join class and payload, for example "M26 status-info 5".
            QTest::newRow(qPrintable(family + " " + p)) << family << p << taken << signal;
        }
    }
}

// The first matching payload type emits its signal once with the same
// pointer and is taken; anything else is refused and emits nothing.
void TestFamilyDelivery::receiveData()
{
    // Each row gets a fresh object and fresh spies, so counts cannot carry over from an earlier
    // row.
    QFETCH(QString, family);
    QFETCH(QString, payload);
    QFETCH(bool, taken);
    QFETCH(QString, signal);
    auto p = make(family);
    // The spies must exist before receiveData runs, or its emissions would go uncounted.
    auto spies = spiesOn(*p);
    // The leading :: reaches the helper function, which the local QString named payload hides.
    QVariant v = ::payload(payload);
    // The result alone does not prove delivery; the loop below checks which signal fired.
    QCOMPARE(p->receiveData(v), taken);
    // Every spy is checked, not only the expected one. A stray emission fails with the offending
    // signal's name as the message.
    for (const auto& [name, spy] : spies) {
        const int expected = name == signal ? 1 : 0;
        QVERIFY2(spy->count() == expected, qPrintable(name));
        if (expected)
            QCOMPARE(spy->at(0).at(0), v);
    }
}

// Each row gives the status value to deliver and how many readStatus emissions must follow.
void TestFamilyDelivery::m26Notification_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("readStatus");
    QTest::newRow("88 asks for the status") << 88 << 1;
    QTest::newRow("5 is ignored") << 5 << 0;
    // The object is never bound, so no connection exists for a status of 0 to close.
    QTest::newRow("0 on an unbound object closes nothing") << 0 << 0;
}

void TestFamilyDelivery::m26Notification()
{
    QFETCH(int, value);
    QFETCH(int, readStatus);
    // A fresh, unbound object for each row.
    M26Protocol p;
    QSignalSpy spy(&p, &M26Protocol::readStatus);
    M23_status_info info;
    info.set_status_value(value);
    QVariant v = QVariant::fromValue(info);
    // M26 takes the notification whatever the value; only the signal count differs between rows.
    QVERIFY(p.receiveData(v));
    QCOMPARE(spy.count(), readStatus);
    // M23 itself turns the notification into nothing.
    M23Protocol base;
    // The same variant goes to a plain M23 object, which refuses it.
    QVERIFY(!base.receiveData(v));
}

// A binding whose second argument is null, and the unbound state after it, both give false from
// requestStabLogEntry.
void TestFamilyDelivery::m26WithoutPoller()
{
    M26Protocol p;
    p.bind(5, nullptr);
    QVERIFY(!p.requestStabLogEntry(1, 2));
    p.unbind();
    QVERIFY(!p.requestStabLogEntry(1, 2));
}

// Each class reports a fixed numeric type. The ids are not contiguous: 3, 11 and 12 belong to no
// class listed here.
void TestFamilyDelivery::typesAndMetatypes()
{
    const std::map<QString, int> types = {{"M15", 1}, {"M16", 2}, {"M18", 4},  {"M20", 5},
                                          {"M21", 10}, {"M22", 6}, {"M23", 7}, {"M24", 8},
                                          {"M26", 9}, {"M32", 13}};
    for (const auto& [family, type] : types)
        QCOMPARE(make(family)->type(), type);
    // QMetaType::fromName finds only types registered by name, so every type a signal or variant
    // carries here must be registered.
    for (const char* name : {"std::tr1::shared_ptr<Spectrum>", "std::tr1::shared_ptr<M16_gm_neut_total>",
                             "std::tr1::shared_ptr<M20_live_meas_data>",
                             "std::tr1::shared_ptr<M21_live_meas_data>",
                             "std::tr1::shared_ptr<M22_mca_spect>", "std::tr1::shared_ptr<M24_mca_spect>",
                             "M23_status_info", "M26_status", "M26_stab_log_entry", "uint32_t"})
        QVERIFY2(QMetaType::fromName(name).isValid(), name);
    // M26 answers its own name, then M23's, then the base's.
    M26Protocol m26;
    // inherits walks the meta-object chain by class name. qobject_cast succeeding as well confirms
    // that M23Protocol carries its own meta-object.
    QVERIFY(m26.inherits("M23Protocol"));
    QVERIFY(qobject_cast<M23Protocol*>(&m26));
    // These model names are static, so no object is needed to read them.
    QCOMPARE(M22Protocol::modelName(), QString("KV-12"));
    QCOMPARE(M24Protocol::modelName(), QString("PL-31"));
    QCOMPARE(M26Protocol::modelName(), QString("PL-43"));
}

// Covers every index from 0 to 17. Indexes with no model, and the out-of-range -1 and 1000, must
// give an empty name rather than fail.
void TestFamilyDelivery::m18Models_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    const char* names[] = {"NX-510", "NX-514", "NX-520", "NX-524", "NX-512", "", "PL-41", "PL-47",
                           "PL-33", "PL-35", "KV-14", "KV-16", "", "", "", "", "PL-37", ""};
    for (int i = 0; i < 18; ++i)
        QTest::addRow("%d", i) << i << QString(names[i]);
    QTest::newRow("-1") << -1 << "";
    QTest::newRow("1000") << 1000 << "";
}

void TestFamilyDelivery::m18Models()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(M18Protocol::modelName(index), name);
}

// The hand-made rows show how masks combine. Model 1 has mask 0x9B (bits 0, 1, 3, 4, 7), and 0x23
// asks for bits 0, 1 and 5, so bit 5 is missing and the answer is false. Model 3's 0xBB contains
// bits 0, 1 and 5, so it is true. Model 2's 0x9E has bit 2, and bit 8 of 0x104 is ignored, so it
// is true. Asking for no bits is true even for model 5, whose mask is 0.
void TestFamilyDelivery::m18Features_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<uint>("features");
    QTest::addColumn<bool>("supported");
    // Every model and every single feature bit, against the table's masks.
    const quint8 masks[] = {0x00, 0x9B, 0x9E, 0xBB, 0x0A, 0, 0x9E, 0xCA, 0x00, 0x0A, 0x9B, 0x9B,
                            0, 0, 0, 0, 0, 0};
    // This gives 18 models times 8 bits, or 144 rows. Each row expects support exactly when the
    // model's mask has that single bit.
    for (int m = 0; m < 18; ++m)
        for (int bit = 0; bit < 8; ++bit)
            QTest::addRow("model %d bit %d", m, bit) << m << (1u << bit) << bool(masks[m] & (1u << bit));
    QTest::newRow("no bits, no model") << 5 << 0u << true;
    QTest::newRow("bits above 7 ignored") << 2 << 0x104u << true;
    QTest::newRow("several, all present") << 3 << 0x23u << true;
    QTest::newRow("several, one missing") << 1 << 0x23u << false;
}

void TestFamilyDelivery::m18Features()
{
    QFETCH(int, model);
    QFETCH(uint, features);
    QFETCH(bool, supported);
    QCOMPARE(M18Protocol::modelSupports(model, features), supported);
}

// Kind 0 with record -1 gives the fixed last file. Record numbers are printed at least four wide
// with zeros, and longer numbers appear in full, as with 123456. For kind 1, -1 is formatted like
// any other number, giving "-001". Kinds 2 and 3 share one path, and kinds outside 0 to 3 give an
// empty string.
void TestFamilyDelivery::m21DevicePath_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("path");
    QTest::newRow("last") << 0 << -1 << "meas/last.dat";
    QTest::newRow("meas 12") << 0 << 12 << "meas/meas0012.dat";
    QTest::newRow("meas 7") << 0 << 7 << "meas/meas0007.dat";
    QTest::newRow("meas 123456") << 0 << 123456 << "meas/meas123456.dat";
    QTest::newRow("note -1 like any number") << 1 << -1 << "notes/rec-001.wav";
    QTest::newRow("note 7") << 1 << 7 << "notes/rec0007.wav";
    QTest::newRow("aux 2") << 2 << 3 << "aux/aux0003.dat";
    QTest::newRow("aux 3") << 3 << 3 << "aux/aux0003.dat";
    QTest::newRow("kind 4") << 4 << 1 << "";
    QTest::newRow("kind -1") << -1 << 1 << "";
}

void TestFamilyDelivery::m21DevicePath()
{
    QFETCH(int, kind);
    QFETCH(int, record);
    QFETCH(QString, path);
    QCOMPARE(M21Protocol::devicePath(kind, record), path);
}

// 1 and 3 give the same path, and 6 gives the path that 1 does not. 0 and 16 give no path.
void TestFamilyDelivery::m26FilePaths()
{
    QCOMPARE(M26Protocol::spectrumFilePath(1), QString("run/spec/sec512"));
    QCOMPARE(M26Protocol::spectrumFilePath(3), QString("run/spec/sec512"));
    QCOMPARE(M26Protocol::spectrumFilePath(6), QString("run/spec/sec1024"));
    QCOMPARE(M26Protocol::spectrumFilePath(4), QString("run/spec/stab512"));
    QCOMPARE(M26Protocol::spectrumFilePath(8), QString("run/status"));
    QCOMPARE(M26Protocol::spectrumFilePath(16), QString());
    QCOMPARE(M26Protocol::spectrumFilePath(0), QString());
}

// With every byte at zero, the sum and the word agree. Setting the extra byte to 4 instead of 3
// makes the sum -4 + 4 = 0, which no longer matches the word's -1, so the check reports a
// difference.
void TestFamilyDelivery::m26EntryCheck()
{
    M26_stab_log_entry entry;
    QVERIFY(!M26Protocol::stabLogEntrySumDiffers(entry));
    // Bytes are signed and the word is part of the sum: the word 0xFFFFFFFF
    // adds -4, so with 3 elsewhere the sum is -1, the word itself.
    wire::writeLE<quint32>(entry.bytes, 0xFFFFFFFFu);
    entry.bytes[4000] = 3;
    QVERIFY(!M26Protocol::stabLogEntrySumDiffers(entry));
    entry.bytes[4000] = 4;
    QVERIFY(M26Protocol::stabLogEntrySumDiffers(entry));
}

namespace {

// A scripted piece answer of m21_read_file: the length-prefixed reply (u32
// count, then the data).
support::ScriptedAnswer piece(int count)
{
    // The 4-byte count is followed by count filler bytes of 0x5A. A count of 0 leaves a bare
    // 4-byte reply, which the rows treat as the end of the file.
    support::ScriptedAnswer a;
    a.reply.assign(4 + size_t(count), 0x5A);
    support::scripted_put_u32(a.reply, 0, quint32(count));
    return a;
}

} // namespace

// A piece of -1 is scripted as a time-out. Take "two pieces and a bit": 1000 bytes arrive as 450 +
// 450 + 100 over three requests, and the third piece carries 450 bytes, of which only 100 reach
// the buffer. In "file ends early", 450 + 100 arrive and then a 0-byte piece stops the read, so
// 550 is reported and the read still succeeds.
void TestFamilyDelivery::m21ReadFile_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("pieces");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("requests");
    QTest::newRow("less than a piece") << 10 << QList<int>{450} << true << 10 << 1;
    QTest::newRow("two pieces and a bit") << 1000 << QList<int>{450, 450, 450} << true << 1000 << 3;
    QTest::newRow("file ends early") << 1000 << QList<int>{450, 100, 0} << true << 550 << 3;
    QTest::newRow("a request fails") << 1000 << QList<int>{450, -1} << false << 450 << 2;
}

// Every request asks for 450 bytes; the caller's buffer receives only the
// length it asked for, whatever the last piece holds.
void TestFamilyDelivery::m21ReadFile()
{
    QFETCH(int, length);
    QFETCH(QList<int>, pieces);
    QFETCH(bool, ok);
    QFETCH(int, received);
    QFETCH(int, requests);
    M21Protocol p;
    // Binding gives the object a handle, so its requests reach the seam.
    p.bind(9, nullptr);
    // The seam records each request in sent and answers it from answers, in order.
    support::ScriptedTransact seam;
    for (int n : pieces)
        seam.answers.push_back(n < 0 ? support::scriptedTimeout() : piece(n));
    // Sixty-four zeroed bytes past the requested length let the check at the end catch any write
    // beyond it.
    std::vector<char> buffer(size_t(length) + 64, 0);
    int got = -1;
    QCOMPARE(p.readFile("meas/last.dat", buffer.data(), 0, length, &got), ok);
    QCOMPARE(got, received);
    QCOMPARE(int(seam.sent.size()), requests);
    for (const auto& s : seam.sent)
        QCOMPARE(s.payload[36] | (s.payload[37] << 8), 450); // the length asked for
    for (size_t i = size_t(length); i < buffer.size(); ++i)
        QCOMPARE(buffer[i], char(0));
}

// 4063 is 9 × 450 + 13, so an exact file needs ten requests. 4000 is 8 × 450 + 400, so the tenth
// request returns a 0-byte piece and fails. A 9000-byte file stops after ten requests, 4500 bytes,
// without success.
void TestFamilyDelivery::m21ReadMeasurement_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("requests");
    QTest::newRow("exactly a record") << 4063 << true << 10;
    QTest::newRow("shorter: ends on a piece of 0 bytes") << 4000 << false << 10;
    QTest::newRow("longer: ten requests") << 9000 << false << 10;
}

// The record reaches the buffer, never more than its 4063 bytes.
void TestFamilyDelivery::m21ReadMeasurement()
{
    QFETCH(int, fileSize);
    QFETCH(bool, ok);
    QFETCH(int, requests);
    M21Protocol p;
    p.bind(9, nullptr);
    support::ScriptedTransact seam;
    // One piece is scripted per 450-byte step, plus a trailing one. qBound clamps each to 0..450,
    // so any piece at or past the file's end is empty.
    for (int offset = 0; offset < fileSize + 450; offset += 450)
        seam.answers.push_back(piece(qBound(0, fileSize - offset, 450)));
    // Five hundred spare zeroed bytes after the record catch anything written beyond
    // kMeasurementSize.
    std::vector<char> buffer(M21Protocol::kMeasurementSize + 500, 0);
    QCOMPARE(p.readMeasurement(12, buffer.data()), ok);
    QCOMPARE(int(seam.sent.size()), requests);
    // The request payload begins with the zero-terminated file name. Record 12 gives the same name
    // as devicePath(0, 12).
    const QByteArray name(reinterpret_cast<const char*>(seam.sent[0].payload.data()));
    QCOMPARE(name, QByteArray("meas/meas0012.dat"));
    for (size_t i = M21Protocol::kMeasurementSize; i < buffer.size(); ++i)
        QCOMPARE(buffer[i], char(0));
}

// True when only the measurement file's write is accepted.
void TestFamilyDelivery::m21RecordFiles()
{
    M21Protocol p;
    p.bind(9, nullptr);
    support::ScriptedTransact seam;
    // The first answer is a default, accepted one, and the other two are refusals, yet the call
    // still returns true.
    seam.answers = {support::ScriptedAnswer{}, support::scriptedRefused(), support::scriptedRefused()};
    QVERIFY(p.writeRecordFiles(3));
    QCOMPARE(seam.sent.size(), size_t(3));
    QStringList names;
    for (const auto& s : seam.sent) {
        names << QString::fromUtf8(reinterpret_cast<const char*>(s.payload.data()));
        QCOMPARE(s.payload[32], uint8_t(4)); // the offset field
    }
    // The order is measurement, note, aux, which are the names devicePath gives for kinds 0, 1 and
    // 2 with record 3.
    QCOMPARE(names, (QStringList{"meas/meas0003.dat", "notes/rec0003.wav", "aux/aux0003.dat"}));
    support::ScriptedTransact none;
    none.answers = {support::scriptedRefused(), support::scriptedRefused(), support::scriptedRefused()};
    // With every write refused, the call returns false.
    QVERIFY(!p.writeRecordFiles(3));
}

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestFamilyDelivery)
#include "tst_family_delivery.moc"
