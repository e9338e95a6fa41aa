// The depot grids: the positions of both depots as tables (texts, cells, counts), the
// dialog a click opens, the colours accept and cancel leave, one delivery per record
// however often the protocols are handed over, and whole measurements of a position fed
// by the fake instrument over TCP loopback, stopping on time and on dose, each stored as
// one database row and one ".spc" file.
#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <vector>

#include "Depot.h"
#include "Measure.h"
#include "SqliteHelper.h"
#include "depot_dialog.h"
#include "device/M17Protocol.h"
#include "device/MXXDevice.h"
#include "devlink/comm.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M52Protocol.h"
#include "spectrum_file.h"
#include "support_qt/device_link.h"

namespace {

constexpr int kWaitMs = 10000;

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, size_t off, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b[off + size_t(i)] = uint8_t(v >> (8 * i));
}

void putFloat(Bytes& b, size_t off, float f)
{
    quint32 v;
    std::memcpy(&v, &f, 4);
    put(b, off, v, 4);
}

// Totals (message 10005): nps u32 at 14, dose rate f32 at 22, unit f32 at 38.
fake::Frame totalFrame(float rate, quint32 nps)
{
    fake::Frame f;
    f.command = 10005;
    f.payload = Bytes(50, 0);
    put(f.payload, 2, 1234, 4);
    put(f.payload, 14, nps, 4);
    putFloat(f.payload, 22, rate);
    putFloat(f.payload, 38, 1.0f);
    return f;
}

// Live spectrum (message 10002, code 1): 1024 channels of u32 from 126, clock time u64 at
// 108, live time u64 at 116.
fake::Frame spectrumFrame(int k, quint64 live, quint64 clock)
{
    const quint32 n = 1024;
    fake::Frame f;
    f.command = 10002;
    f.payload = Bytes(126 + 4 * n, 0);
    put(f.payload, 0, 1, 2);
    put(f.payload, 2, n, 4);
    put(f.payload, 8, quint32(k), 2);
    put(f.payload, 108, clock, 8);
    put(f.payload, 116, live, 8);
    for (quint32 i = 0; i < n; ++i)
        put(f.payload, 126 + 4 * i, (i * 7 + quint32(k) * 3) % 50, 4);
    return f;
}

QList<int> channelsOf(int k)
{
    QList<int> c(1024);
    for (int i = 0; i < 1024; ++i)
        c[i] = (i * 7 + k * 3) % 50;
    return c;
}

// Runs `script` inside the modal loop of the next dialog that opens, then closes that
// dialog with OK (accept) or Cancel.
void whenDialogOpens(std::function<void(QDialog*)> script, bool accept)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, script, accept] {
        auto* dialog = qobject_cast<depot_dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        script(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    timer->start();
}

QAbstractButton* cell(Depot& depot, int row, int column)
{
    QLayoutItem* item = depot.gridLayout()->itemAtPosition(row, column);
    return item ? qobject_cast<QAbstractButton*>(item->widget()) : nullptr;
}

} // namespace

class TestDepotGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void layout_data();
    void layout();
    void positions_data();
    void positions();
    void pushButtonOpensItsDialog_data();
    void pushButtonOpensItsDialog();
    void radioButtonOpensItsDialog_data();
    void radioButtonOpensItsDialog();
    void clicksBeforeHandOverDoNothing();
    void recordsReachTheDialogOnce();
    void measurementOverLoopback_data();
    void measurementOverLoopback();

private:
    QTemporaryDir work;
    Measure settings;
    std::tr1::shared_ptr<SqliteHelper> db;
};

void TestDepotGrid::initTestCase()
{
    QVERIFY(work.isValid());
    QVERIFY(QDir::setCurrent(work.path()));
    db.reset(new SqliteHelper(QStringLiteral("W0")));
    QVERIFY(db->initDatabase(work.filePath(QStringLiteral("database.sqlite"))));
    QCOMPARE(comm_init(), 0);
}

void TestDepotGrid::cleanupTestCase()
{
    comm_shutdown();
    db.reset();
}

void TestDepotGrid::init()
{
    settings.measTime = 3;
    settings.autoSave = true;
    settings.drAvgLen = 2;
    settings.doseThreshold = 1e9;
}

void TestDepotGrid::layout_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pushes");
    QTest::addColumn<int>("radios");
    QTest::newRow("A") << 0 << "HPVA_A" << 21 << 60 << 77;
    QTest::newRow("C") << 1 << "HPVA_C" << 45 << 132 << 161;
    QTest::newRow("other_is_C") << 7 << "HPVA_C" << 45 << 132 << 161;
}

// Every cell follows the pattern: push buttons in odd rows at columns 1 3 5 9 11 13, radio
// buttons in even rows at 0 2 4 7 10 12 14, spacers elsewhere; radio numbers in reading order.
void TestDepotGrid::layout()
{
    QFETCH(int, variant);
    QFETCH(QString, name);
    QFETCH(int, rows);
    QFETCH(int, pushes);
    QFETCH(int, radios);
    Depot depot;
    QCOMPARE(depot.objectName(), QStringLiteral("Depot"));
    QCOMPARE(depot.windowTitle(), QStringLiteral("Frame"));
    depot.buildDepot(variant);
    QCOMPARE(depot.depotName(), name);
    QCOMPARE(int(depot.pushButtons().size()), pushes);
    QCOMPARE(int(depot.radioButtons().size()), radios);
    QCOMPARE(depot.gridLayout()->rowCount(), rows);
    QCOMPARE(depot.gridLayout()->columnCount(), 15);

    const QList<int> pushColumns = {1, 3, 5, 9, 11, 13};
    const QList<int> radioColumns = {0, 2, 4, 7, 10, 12, 14};
    const QStringList names = Depot::positionNames(variant);
    int nextPush = 0;
    int nextRadio = 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 15; ++c) {
            QLayoutItem* item = depot.gridLayout()->itemAtPosition(r, c);
            QVERIFY(item);
            const bool push = r % 2 == 1 && pushColumns.contains(c);
            const bool radio = r % 2 == 0 && radioColumns.contains(c);
            if (push) {
                auto* b = qobject_cast<QPushButton*>(item->widget());
                QVERIFY(b);
                QCOMPARE(b, depot.pushButtons().at(size_t(nextPush)));
                QCOMPARE(b->text(), names.at(nextPush++));
                QCOMPARE(b->size(), QSize(50, 18));
            } else if (radio) {
                auto* b = qobject_cast<QRadioButton*>(item->widget());
                QVERIFY(b);
                QCOMPARE(b->text(), QString::number(nextRadio++));
                QCOMPARE(b->size(), QSize(60, 14));
            } else {
                QVERIFY(item->spacerItem());
            }
        }
    }
    QCOMPARE(nextPush, pushes);
    QCOMPARE(names.size(), pushes);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), pushes);
}

void TestDepotGrid::positions_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("C first") << 1 << 1 << 1 << "C6";
    QTest::newRow("C first right") << 1 << 1 << 13 << "C1";
    QTest::newRow("C second row") << 1 << 3 << 1 << "C12";
    QTest::newRow("C17") << 1 << 5 << 3 << "C17";
    QTest::newRow("C last left") << 1 << 43 << 1 << "C132";
    QTest::newRow("C last") << 1 << 43 << 13 << "C127";
    QTest::newRow("C radio first") << 1 << 0 << 0 << "1";
    QTest::newRow("C radio second row") << 1 << 2 << 0 << "8";
    QTest::newRow("C radio last") << 1 << 44 << 14 << "161";
    QTest::newRow("A first") << 0 << 1 << 1 << "A35";
    QTest::newRow("A first right") << 0 << 1 << 13 << "A1";
    QTest::newRow("A row 3") << 0 << 3 << 5 << "A32";
    QTest::newRow("A row 9 right") << 0 << 9 << 9 << "A17";
    QTest::newRow("A last left") << 0 << 19 << 1 << "A60";
    QTest::newRow("A last") << 0 << 19 << 13 << "A26";
    QTest::newRow("A radio gap") << 0 << 0 << 7 << "4";
    QTest::newRow("A radio last") << 0 << 20 << 14 << "77";
}

void TestDepotGrid::positions()
{
    QFETCH(int, variant);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    Depot depot;
    depot.buildDepot(variant);
    QAbstractButton* b = cell(depot, row, column);
    QVERIFY(b);
    QCOMPARE(b->text(), text);
}

void TestDepotGrid::pushButtonOpensItsDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
}

// Red while the dialog is open; green after OK; still red after Cancel.
void TestDepotGrid::pushButtonOpensItsDialog()
{
    QFETCH(bool, accept);
    Depot depot;
    depot.buildDepot(1);
    depot.setDb(db, &settings);
    depot.setProtocols(std::tr1::shared_ptr<M17Protocol>(new M17Protocol),
                       std::tr1::shared_ptr<M52Protocol>(new M52Protocol));
    QAbstractButton* c17 = cell(depot, 5, 3);
    QVERIFY(c17);

    QString title;
    QString status;
    QColor whileOpen;
    bool filled = false;
    whenDialogOpens(
        [&](QDialog* d) {
            title = d->windowTitle();
            status = d->findChild<QLabel*>(QStringLiteral("status"))->text();
            whileOpen = c17->palette().color(QPalette::Active, QPalette::Button);
            filled = c17->autoFillBackground();
        },
        accept);
    c17->click();
    QCOMPARE(title, QStringLiteral("HPVA_C C17"));
    QCOMPARE(status, QStringLiteral("Acquiring ..."));
    QCOMPARE(whileOpen, QColor(Qt::red));
    QVERIFY(filled);
    if (accept) {
        QCOMPARE(c17->styleSheet(), QStringLiteral("QPushButton {color: black; background-color: green; }"));
    } else {
        QCOMPARE(c17->styleSheet(), QString());
        QCOMPARE(c17->palette().color(QPalette::Inactive, QPalette::Button), QColor(Qt::red));
    }
}

void TestDepotGrid::radioButtonOpensItsDialog_data()
{
    pushButtonOpensItsDialog_data();
}

// No protocol needed; never red; bright green after OK.
void TestDepotGrid::radioButtonOpensItsDialog()
{
    QFETCH(bool, accept);
    Depot depot;
    depot.buildDepot(0);
    depot.setDb(db, &settings);
    QAbstractButton* five = cell(depot, 0, 7);
    QCOMPARE(five->text(), QStringLiteral("4"));
    five = depot.radioButtons().at(4);
    QCOMPARE(five->text(), QStringLiteral("5"));
    const QColor before = five->palette().color(QPalette::Button);

    QString title;
    QColor whileOpen;
    whenDialogOpens(
        [&](QDialog* d) {
            title = d->windowTitle();
            whileOpen = five->palette().color(QPalette::Button);
        },
        accept);
    five->click();
    QCOMPARE(title, QStringLiteral("HPVA_A 5"));
    QCOMPARE(whileOpen, before);
    QCOMPARE(five->styleSheet(),
             accept ? QStringLiteral("QRadioButton {color: black; background-color: #00ff00; }") : QString());
}

void TestDepotGrid::clicksBeforeHandOverDoNothing()
{
    Depot depot;
    depot.buildDepot(1);
    // No settings yet: neither kind of button opens anything.
    depot.pushButtons().front()->click();
    depot.radioButtons().front()->click();
    QVERIFY(!depot.dialog());

    // Settings but no device: push buttons stay inert, not red.
    depot.setDb(db, &settings);
    QVERIFY(depot.dialog());
    QPushButton* b = depot.pushButtons().front();
    const QColor before = b->palette().color(QPalette::Button);
    b->click();
    QVERIFY(!depot.dialog()->isVisible());
    QCOMPARE(b->palette().color(QPalette::Button), before);
}

// Handed over three times (three connections of the first device): one record reaches the
// dialog once. A replaced protocol no longer reaches it.
void TestDepotGrid::recordsReachTheDialogOnce()
{
    Measure earlier;
    Depot depot;
    depot.buildDepot(0);
    std::tr1::shared_ptr<M17Protocol> m17(new M17Protocol);
    std::tr1::shared_ptr<M52Protocol> m52(new M52Protocol);
    // Protocols first, database later: both orders connect the dialog. Other settings
    // bring a dialog of their own, connected like the first.
    depot.setProtocols(m17, m52);
    depot.setDb(db, &earlier);
    depot.setProtocols(m17, m52);
    depot.setDb(db, &settings);
    depot.setProtocols(m17, m52);
    depot.setProtocols(m17, m52);

    std::tr1::shared_ptr<M52Protocol> other(new M52Protocol);
    int afterOne = -1;
    int afterOther = -1;
    int afterReplaced = -1;
    whenDialogOpens(
        [&](QDialog* d) {
            auto* dialog = static_cast<depot_dialog*>(d);
            std::tr1::shared_ptr<M52_total_data> t(new M52_total_data);
            t->set_nps(5);
            t->set_dose_units(1.0f);
            emit m52->totalData(t);
            afterOne = dialog->neutronSum();
            depot.setProtocols(m17, other);
            emit m52->totalData(t);
            afterReplaced = dialog->neutronSum();
            emit other->totalData(t);
            afterOther = dialog->neutronSum();
        },
        false);
    depot.pushButtons().front()->click();
    QCOMPARE(afterOne, 5);
    QCOMPARE(afterReplaced, 5);
    QCOMPARE(afterOther, 10);
}

void TestDepotGrid::measurementOverLoopback_data()
{
    QTest::addColumn<bool>("byDose");
    QTest::newRow("stops_on_time") << false;
    QTest::newRow("stops_on_dose") << true;
}

// The first device's protocols bound to the fake M52 instrument, handed to the grid; a
// click on C17 opens the dialog, the instrument pushes totals and spectra: the automatic
// store of the first full window enables Measure, a measurement runs until its third
// spectrum (or its dose passes the threshold on the second), and "Add to DBase" stores the
// sum of exactly the measured spectra as one row and one file.
void TestDepotGrid::measurementOverLoopback()
{
    QFETCH(bool, byDose);
    if (byDose) {
        settings.measTime = 100;
        settings.doseThreshold = 15; // 36000 per hour: 10 a record
    }

    fake::FakeInstrument dev;
    const int port = dev.listen();
    QVERIFY(port > 0);
    QVERIFY(dev.use_persona("M52"));
    MXXDevice device;
    std::tr1::shared_ptr<M17Protocol> m17(new M17Protocol);
    std::tr1::shared_ptr<M52Protocol> m52(new M52Protocol);
    QVERIFY(connectOverLoopback(device, port, kWaitMs));
    QVERIFY(device.addProtocol(m17));
    QVERIFY(device.addProtocol(m52));

    Depot depot;
    depot.buildDepot(1);
    depot.setDb(db, &settings);
    depot.setProtocols(m17, m52);
    QSignalSpy totals(m52.get(), &M52Protocol::totalData);
    QSignalSpy spectra(m52.get(), &M52Protocol::spectrumData);

    QSqlQuery count(*db->database());
    QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM db_upload_data")) && count.next());
    const int rowsBefore = count.value(0).toInt();

    struct Outcome
    {
        bool ok = false;
        QString step;
        bool measureEnabled = false;
        bool stillMeasuring = true;
        QString status;
        QString file;
        QList<int> sum;
    } out;

    whenDialogOpens(
        [&](QDialog* d) {
            auto* dialog = static_cast<depot_dialog*>(d);
            auto waitFor = [&](QSignalSpy& spy, int n, const char* step) {
                out.step = QString::fromLatin1(step);
                return QTest::qWaitFor([&] { return spy.count() >= n; }, kWaitMs);
            };
            auto* measureButton = dialog->findChild<QPushButton*>(QStringLiteral("pushButton"));
            auto* storeButton = dialog->findChild<QPushButton*>(QStringLiteral("pushButton_4"));

            // Acquiring: a spectrum (a window without one has nothing to
            // store), then three totals restart the window of two; the
            // automatic store.
            dev.send(spectrumFrame(8, 990, 1000));
            if (!waitFor(spectra, 1, "first spectrum"))
                return;
            for (int i = 0; i < 3; ++i)
                dev.send(totalFrame(36000.0f, 2));
            if (!waitFor(totals, 3, "first totals"))
                return;
            out.measureEnabled = measureButton->isEnabled();
            if (!out.measureEnabled)
                return;
            for (const QString& f : QDir(work.path()).entryList({QStringLiteral("*.spc")}))
                QFile::remove(work.filePath(f));

            measureButton->click();
            int pushedTotals = 3;
            int pushedSpectra = 1;
            const int measured = byDose ? 2 : 3;
            for (int k = 0; k < measured; ++k) {
                dev.send(totalFrame(36000.0f, 2));
                dev.send(spectrumFrame(k, 990, 1000));
                pushedTotals += 1;
                pushedSpectra += 1;
                if (!waitFor(totals, pushedTotals, "measured totals")
                    || !waitFor(spectra, pushedSpectra, "measured spectra"))
                    return;
            }
            out.stillMeasuring = dialog->isMeasuring();
            out.status = dialog->findChild<QLabel*>(QStringLiteral("status"))->text();
            // After the end nothing more is accumulated.
            dev.send(spectrumFrame(9, 990, 1000));
            if (!waitFor(spectra, pushedSpectra + 1, "late spectrum"))
                return;
            storeButton->click();
            out.file = dialog->lastStoredFile();
            out.sum = dialog->sumSpectrum();
            out.ok = true;
        },
        true);
    QAbstractButton* c17 = cell(depot, 5, 3);
    c17->click();
    QVERIFY2(out.ok, qPrintable(out.step));
    QVERIFY(!out.stillMeasuring);
    QCOMPARE(out.status, QStringLiteral("Measured OK"));
    QCOMPARE(c17->styleSheet(), QStringLiteral("QPushButton {color: black; background-color: green; }"));

    const int measured = byDose ? 2 : 3;
    QList<int> expected(1024, 0);
    for (int k = 0; k < measured; ++k) {
        const QList<int> c = channelsOf(k);
        for (int i = 0; i < 1024; ++i)
            expected[i] += c[i];
    }
    QCOMPARE(out.sum, expected);

    // The automatic store and the measurement: two rows, the last one the measurement.
    QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM db_upload_data")) && count.next());
    QCOMPARE(count.value(0).toInt(), rowsBefore + 2);
    QSqlQuery row(*db->database());
    QVERIFY(row.exec(QStringLiteral("SELECT depot_name, cast_pos, spectData, liveTime, clockTime, "
                                    "neutron, doseRate, doseRateUnits FROM db_upload_data "
                                    "ORDER BY id DESC LIMIT 1")));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), QStringLiteral("HPVA_C"));
    QCOMPARE(row.value(1).toString(), QStringLiteral("C17"));
    QCOMPARE(SqliteHelper::blobToSpectrum(row.value(2).toByteArray()), expected);
    QCOMPARE(row.value(3).toLongLong(), 990LL * measured);
    QCOMPARE(row.value(4).toLongLong(), 1000LL * measured);
    // Window of two: after five totals it holds the fourth and fifth; the sixth restarts it.
    QCOMPARE(row.value(5).toInt(), byDose ? 4 : 0);
    QCOMPARE(row.value(6).toFloat(), byDose ? 36000.0f : 0.0f);
    QCOMPARE(row.value(7).toInt(), 1);

    // One file for the measurement, named after the position and the time.
    const QStringList files = QDir(work.path()).entryList({QStringLiteral("*.spc")});
    QCOMPARE(files, QStringList{out.file});
    QVERIFY(QRegularExpression(QStringLiteral("^HPVA_CC17\\d{14}\\.spc$")).match(out.file).hasMatch());
    QFile f(work.filePath(out.file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    SpcFile spc;
    QCOMPARE(spc_file_parse(bytes.constData(), size_t(bytes.size()), &spc), 1026);
    QCOMPARE(spc.liveTime, 990.0 * measured);
    QCOMPARE(spc.clockTime, 1000.0 * measured);
    for (int i = 0; i < 1024; ++i)
        QCOMPARE(spc.counts[size_t(i)], expected.at(i));
    QFile::remove(work.filePath(out.file));
}

QTEST_MAIN(TestDepotGrid)
#include "tst_depot_grid.moc"
