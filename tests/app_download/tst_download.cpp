// The survey download dialog against the fake instrument over TCP loopback:
// selection by age (all, days, hours), progress, one signal per valid point,
// the limits kept in the settings store, the arrow buttons, a device that
// stops answering mid-download, and Cancel, Escape or closing the window
// while a download runs.

#include "DownloadDialog.h"
#include "support/le_bytes.h"
#include "support_qt/device_link.h"
#include "support_qt/modal_watcher.h"
#include "support_qt/temp_settings.h"

#include "device/MXXDevice.h"
#include "devlink/comm.h"
#include "fake_instrument/fake_instrument.h"
#include "protocols/M52Protocol.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const int kWaitMs = 10000;
using Bytes = std::vector<uint8_t>;

// One stored survey record: its index, its age in seconds and the valid
// flags of its points. Point j carries count rate 100 * index + j, dose
// rate index + j / 10, latitude index + j / 100, longitude -j, altitude j.
struct Stored {
    uint32_t index;
    qint64 ageSeconds;
    std::vector<int> valid;
    uint32_t announced = 0; // point count written when nonzero, else valid.size()
};

Bytes recordBytes(const Stored& s)
{
    Bytes r(5352, 0);
    put32(r, 4, uint32_t(QDateTime::currentSecsSinceEpoch() - s.ageSeconds));
    put32(r, 8, s.announced ? s.announced : uint32_t(s.valid.size()));
    put32(r, 12, 2); // dose units as stored
    for (size_t j = 0; j < s.valid.size() && j < 60; ++j) {
        put32(r, 556 + 4 * j, 100 * s.index + uint32_t(j));
        putf(r, 1516 + 4 * j, float(s.index) + float(j) / 10.0f);
        const size_t p = 1760 + 60 * j;
        put32(r, p, uint32_t(s.valid[j]));
        putd(r, p + 4, s.index + j / 100.0);
        putd(r, p + 12, -double(j));
        putd(r, p + 20, double(j));
    }
    return r;
}

struct Point {
    double lat, lon, alt;
    float cps, dose;
    int units, dev;
    bool operator==(const Point&) const = default;
};

// Expected points of a record whose points are all valid but those listed.
QList<Point> pointsOf(const Stored& s, int devNum)
{
    QList<Point> out;
    for (size_t j = 0; j < s.valid.size() && j < 60; ++j)
        if (s.valid[j])
            out.append({s.index + j / 100.0, -double(j), double(j), float(100 * s.index + j),
                        float(s.index) + float(j) / 10.0f, 2, devNum});
    return out;
}

const qint64 kHour = 3600, kDay = 86400;

} // namespace

Q_DECLARE_METATYPE(std::vector<Stored>)

class TestDownloadDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir settingsDir;
    std::unique_ptr<fake::FakeInstrument> dev;
    std::unique_ptr<MXXDevice> device;
    std::tr1::shared_ptr<M52Protocol> m52;
    std::mutex storedLock;
    std::vector<Stored> stored; // oldest first, as the device lists them
    std::shared_ptr<ModalWatcher> boxes;

    void setStored(std::vector<Stored> records)
    {
        std::lock_guard<std::mutex> guard(storedLock);
        stored = std::move(records);
    }

    // Runs a download on a shown dialog; returns the points it reported and
    // the progress values it showed.
    QList<Point> download(DownloadDialog& dialog, QList<int>* progress = nullptr,
                          std::function<void(int)> onPoint = {})
    {
        QList<Point> points;
        connect(&dialog, &DownloadDialog::addMapPoint, &dialog,
                [&](double la, double lo, double al, float c, float d, int u, int n) {
                    points.append({la, lo, al, c, d, u, n});
                    if (onPoint)
                        onPoint(int(points.size()));
                });
        auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"));
        QMetaObject::Connection c;
        if (progress)
            c = connect(bar, &QProgressBar::valueChanged, &dialog,
                        [progress](int v) { progress->append(v); });
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btn_start")),
                          Qt::LeftButton);
        disconnect(c);
        return points;
    }

    static QVariant setting(const char* key) { return QSettings().value(QString::fromLatin1(key)); }

private slots:
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        useTemporarySettings(settingsDir, "download_dialog");
        QCOMPARE(comm_init(), 0);
    }

    void cleanupTestCase() { comm_shutdown(); }

    void init()
    {
        QSettings().clear();
        boxes = std::make_shared<ModalWatcher>();
        dev = std::make_unique<fake::FakeInstrument>();
        const int port = dev->listen();
        QVERIFY(port > 0);
        QVERIFY(dev->use_persona("M52"));

        // The survey objects of this test: the index list (kind 1) and the
        // records (kind 3); the persona's open and chunk commands carry them.
        fake::Rule select;
        select.respond = [this](const fake::Request& q, fake::Frame& reply) {
            const Bytes& r = q.frame.payload;
            reply.payload = Bytes(68, 0);
            if (r.size() != 68) {
                reply.status = 2;
                return true;
            }
            std::lock_guard<std::mutex> guard(storedLock);
            Bytes object;
            if (get32(r, 0) == 1) {
                for (const Stored& s : stored) {
                    object.resize(object.size() + 4);
                    put32(object, object.size() - 4, s.index);
                }
                put32(reply.payload, 4, uint32_t(stored.size()));
            } else if (get32(r, 0) == 3) {
                bool found = false;
                for (const Stored& s : stored)
                    if (s.index == get32(r, 8)) {
                        object = recordBytes(s);
                        found = true;
                    }
                if (!found) {
                    reply.status = 3;
                    return true;
                }
                put32(reply.payload, 4, 1);
            } else {
                reply.status = 3;
                return true;
            }
            dev->set_state("m52.object", object);
            return true;
        };
        dev->on_command(8411, select);

        device = std::make_unique<MXXDevice>();
        m52.reset(new M52Protocol);
        QVERIFY(connectOverLoopback(*device, port, kWaitMs));
        QVERIFY(device->addProtocol(m52));
    }

    void cleanup()
    {
        device.reset();
        m52.reset();
        dev.reset();
        boxes.reset();
    }

    // Records are visited newest first; in the days and hours modes the
    // first record older than the limit ends the download (it is read, and
    // emits nothing). Settings are written and the dialog accepted.
    void selectionByAge_data()
    {
        QTest::addColumn<int>("mode"); // as stored: 0 all, 1 days, 2 hours
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<std::vector<Stored>>("records");
        QTest::addColumn<int>("taken"); // newest records that emit points
        QTest::addColumn<int>("read");  // records read

        const std::vector<Stored> threeDays = {
            {31, 3 * kDay + kHour, {1, 1}}, {32, kDay, {1, 0, 1}}, {33, 60, {1, 1, 1}}};
        QTest::newRow("all, with an empty days text")
            << 0 << "" << "4" << threeDays << 3 << 3;
        QTest::newRow("days 2: today and yesterday")
            << 1 << "2" << "" << threeDays << 2 << 3;
        QTest::newRow("hours 1: 59 minutes taken, 2 hours ends it")
            << 2 << "" << "1"
            << std::vector<Stored>{{41, 2 * kHour, {1}}, {42, 59 * 60, {1, 1}}, {43, 5, {0, 1}}}
            << 2 << 3;
        QTest::newRow("hours: just under two hours counts as one")
            << 2 << "" << "1" << std::vector<Stored>{{51, 7199 - 60, {1}}} << 1 << 1;
        QTest::newRow("point count above 60: 60 points")
            << 0 << "1" << "1" << std::vector<Stored>{{61, 10, std::vector<int>(60, 1), 200}} << 1 << 1;
        QTest::newRow("no indices: accepted at once")
            << 1 << "3" << "" << std::vector<Stored>{} << 0 << 0;
    }

    void selectionByAge()
    {
        QFETCH(int, mode);
        QFETCH(QString, days);
        QFETCH(QString, hours);
        QFETCH(std::vector<Stored>, records);
        QFETCH(int, taken);
        QFETCH(int, read);
        setStored(records);
        if (!days.isEmpty())
            QSettings().setValue("DaysDelta", days.toInt());
        if (!hours.isEmpty())
            QSettings().setValue("HoursDelta", hours.toInt());
        QSettings().setValue("SelectDelta", mode);

        DownloadDialog dialog(nullptr, m52, 7);
        QCOMPARE(dialog.findChild<QLineEdit*>("edit_days")->text(), days);
        QCOMPARE(dialog.findChild<QLineEdit*>("edit_hours")->text(), hours);
        const char* radios[] = {"radioButton_all", "radioButton_days", "radioButton_hours"};
        QVERIFY(dialog.findChild<QRadioButton*>(radios[mode])->isChecked());
        dev->clear_received();

        QList<int> progress;
        const QList<Point> points = download(dialog, &progress);

        QList<Point> expected;
        for (int i = 0; i < taken; ++i)
            expected += pointsOf(records[records.size() - 1 - size_t(i)], 7);
        QCOMPARE(points.size(), expected.size());
        QVERIFY(points == expected);
        QCOMPARE(int(dev->count(8411)), 1 + read);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 100);
        QVERIFY(boxes->titles.isEmpty());
        QCOMPARE(setting("DaysDelta").toInt(), days.toInt());
        QCOMPARE(setting("HoursDelta").toInt(), hours.toInt());
        QCOMPARE(setting("SelectDelta").toInt(), mode);
        QVERIFY(!dialog.findChild<QPushButton*>("btn_start")->isEnabled());
    }

    void progressAfterEachRecord()
    {
        setStored({{1, 40, {1}}, {2, 30, {1}}, {3, 20, {1}}, {4, 10, {1}}});
        DownloadDialog dialog(nullptr, m52, 1);
        QList<int> seen;
        auto* bar = dialog.findChild<QProgressBar*>("progressBar");
        QCOMPARE(bar->value(), 0);
        download(dialog, nullptr, [&](int) { seen.append(bar->value()); });
        // Each record's point is reported before its own progress step.
        QCOMPARE(seen, (QList<int>{0, 0, 25, 50}));
        QCOMPARE(bar->value(), 100);
    }

    // A days or hours text that is no number stops before any record and
    // saves nothing; Start stays off.
    void wrongValue_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::newRow("days never saved") << "radioButton_days";
        QTest::newRow("hours never saved") << "radioButton_hours";
    }

    void wrongValue()
    {
        QFETCH(QString, radio);
        setStored({{1, 10, {1}}});
        DownloadDialog dialog(nullptr, m52, 1);
        dialog.findChild<QRadioButton*>(radio)->setChecked(true);
        dev->clear_received();
        QVERIFY(download(dialog).isEmpty());
        QCOMPARE(boxes->texts, QStringList{"Wrong value!"});
        QCOMPARE(int(dev->count(8411)), 1); // the index list only
        QVERIFY(!setting("SelectDelta").isValid());
        QVERIFY(!dialog.findChild<QPushButton*>("btn_start")->isEnabled());
        QVERIFY(dialog.isVisible());
    }

    void indexListUnreadable()
    {
        dev->on_command(8411, {.refuse = true});
        DownloadDialog dialog(nullptr, m52, 1);
        QVERIFY(download(dialog).isEmpty());
        QCOMPARE(boxes->texts, QStringList{"Download survey indices failed!"});
        QCOMPARE(boxes->titles, QStringList{"Error"});
        QVERIFY(!setting("SelectDelta").isValid());
    }

    // The device goes silent after the first record: the download stops
    // with an error instead of ending at 100 % as if complete.
    void deviceStopsMidDownload()
    {
        const std::vector<Stored> records = {{1, 30, {1}}, {2, 20, {1}}, {3, 10, {1, 1}}};
        setStored(records);
        DownloadDialog dialog(nullptr, m52, 2);
        auto* bar = dialog.findChild<QProgressBar*>("progressBar");
        const QList<Point> points = download(dialog, nullptr, [&](int n) {
            if (n == 2)
                dev->on_command(8410, {.silent = true});
        });
        QVERIFY(points == pointsOf(records[2], 2));
        QCOMPARE(boxes->texts, QStringList{"Download survey record failed!"});
        QVERIFY(bar->value() < 100);
        QVERIFY(!setting("SelectDelta").isValid());
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.findChild<QPushButton*>("btn_start")->isEnabled());
    }

    // Cancel, Escape or closing the window during a download: the loop ends
    // after the current record, nothing is saved, the dialog is rejected.
    void stoppedWhileRunning_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("window closed") << "close";
    }

    void stoppedWhileRunning()
    {
        QFETCH(QString, how);
        const std::vector<Stored> records = {{1, 30, {1}}, {2, 20, {1}}, {3, 10, {1}}};
        setStored(records);
        DownloadDialog dialog(nullptr, m52, 3);
        dev->clear_received();
        const QList<Point> points = download(dialog, nullptr, [&](int) {
            if (how == "cancel")
                QTest::mouseClick(dialog.findChild<QPushButton*>("btn_cancel"), Qt::LeftButton);
            else if (how == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        QVERIFY(points == pointsOf(records[2], 3));
        QCOMPARE(int(dev->count(8411)), 2); // the list and one record
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!setting("SelectDelta").isValid());
        QVERIFY(boxes->titles.isEmpty());
    }

    void cancelBeforeStartCloses()
    {
        DownloadDialog dialog(nullptr, m52, 1);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>("btn_cancel"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // Arrows step their row's value within 1..365 (days) or 1..1000
    // (hours), only while that row is chosen and holds a number.
    void arrows_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("days up") << "days" << "btn_days_up" << "edit_days" << "5" << "6";
        QTest::newRow("days up at 365") << "days" << "btn_days_up" << "edit_days" << "365" << "365";
        QTest::newRow("days down at 1") << "days" << "btn_days_down" << "edit_days" << "1" << "1";
        QTest::newRow("days down") << "days" << "btn_days_down" << "edit_days" << "9" << "8";
        QTest::newRow("hours up at 999") << "hours" << "btn_hours_up" << "edit_hours" << "999" << "1000";
        QTest::newRow("hours up at 1000") << "hours" << "btn_hours_up" << "edit_hours" << "1000" << "1000";
        QTest::newRow("hours down at 1") << "hours" << "btn_hours_down" << "edit_hours" << "1" << "1";
        QTest::newRow("days arrow, hours chosen") << "hours" << "btn_days_up" << "edit_days" << "5" << "5";
        QTest::newRow("hours arrow, all chosen") << "all" << "btn_hours_down" << "edit_hours" << "5" << "5";
        QTest::newRow("empty text") << "days" << "btn_days_up" << "edit_days" << "" << "";
    }

    void arrows()
    {
        QFETCH(QString, radio);
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, before);
        QFETCH(QString, after);
        DownloadDialog dialog(nullptr, m52, 1);
        dialog.findChild<QRadioButton*>("radioButton_" + radio)->setChecked(true);
        auto* line = dialog.findChild<QLineEdit*>(edit);
        line->setText(before);
        auto* arrow = dialog.findChild<QPushButton*>(button);
        QVERIFY(!arrow->icon().isNull());
        dialog.show();
        QTest::mouseClick(arrow, Qt::LeftButton);
        QCOMPARE(line->text(), after);
    }
};

QTEST_MAIN(TestDownloadDialog)
#include "tst_download.moc"
