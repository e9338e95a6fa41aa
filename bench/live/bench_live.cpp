// What live instruments cost the program: the main window runs offscreen, as
// `make run` starts it, in a scratch working directory; panels one, two and
// three connect (through their connect dialogs, by typed address) to fake
// instruments started as `fake-instrument --persona M52 --live 1000`, which
// send status, totals and a 1024-channel spectrum every second. After a
// warm-up the program's CPU time (all threads) and its GUI thread's CPU time
// are taken over a fixed stretch of wall time, first with one instrument,
// then with three.
//
//   bench_live [--seconds S]     (default 20 s per measurement)
//
// The window shows its start tab (depot A) while it is measured.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ConnectDialog.h"
#include "DeviceStatusWidget.h"
#include "GraphPanel.h"
#include "MainWindow.h"

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        runEvents(20);
    }
    return true;
}

// A fake instrument in a process of its own, so that its work is not counted.
class Instrument
{
public:
    bool start()
    {
        process.start(QStringLiteral(FAKE_INSTRUMENT),
                      {QStringLiteral("--persona"), QStringLiteral("M52"), QStringLiteral("--live"),
                       QStringLiteral("1000")});
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(5000))
            return false;
        port = process.readLine().trimmed().toInt();
        return port > 0;
    }
    ~Instrument()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
    int port = 0;

private:
    QProcess process;
};

// Connects a panel the way a user does: its connect button, the "Net" tab,
// the typed address and port, "Select".
bool connectPanel(DeviceStatusWidget* panel, int port)
{
    QTimer typist;
    typist.setInterval(20);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ConnectDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        typist.stop();
        dialog->findChild<QTabWidget*>(QStringLiteral("tabWidget"))
            ->setCurrentWidget(dialog->findChild<QWidget*>(QStringLiteral("net_tab")));
        dialog->findChild<QCheckBox*>(QStringLiteral("checkbox_net"))->setChecked(true);
        dialog->findChild<QLineEdit*>(QStringLiteral("edit_net"))->setText(QStringLiteral("127.0.0.1"));
        dialog->findChild<QCheckBox*>(QStringLiteral("checkbox_port"))->setChecked(false);
        dialog->findChild<QLineEdit*>(QStringLiteral("edit_port"))->setText(QString::number(port));
        QMetaObject::invokeMethod(dialog->findChild<QPushButton*>(QStringLiteral("connectButton")),
                                  &QAbstractButton::click, Qt::QueuedConnection);
    });
    typist.start();
    panel->findChild<QPushButton*>(QStringLiteral("btn_connect"))->click();
    auto* cps = panel->findChild<QLineEdit*>(QStringLiteral("lineEdit_cps"));
    return waitFor([cps] { return cps->text() == QLatin1String("1234 cps"); }, 20000);
}

void measure(MainWindow& window, int instruments, int seconds)
{
    runEvents(3000);  // warm-up: caches, first layouts, the first rounds
    int replots = 0;
    QCustomPlot* plot = window.centralWidget()->findChild<GraphPanel*>(QStringLiteral("widget"))->plot();
    const QMetaObject::Connection counting =
        QObject::connect(plot, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    const double process0 = processCpuSeconds();
    const double gui0 = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEvents(seconds * 1000);
    const double elapsed = wall.elapsed() / 1000.0;
    const double process = (processCpuSeconds() - process0) / elapsed * 1000.0;
    const double gui = (threadCpuSeconds() - gui0) / elapsed * 1000.0;
    QObject::disconnect(counting);
    std::printf("%d instrument%s, %.1f s: program %.1f ms CPU per s (%.2f %% of a core), "
                "GUI thread %.1f ms per s (%.2f %%), %.2f spectrum plot draws per s\n",
                instruments, instruments == 1 ? "" : "s", elapsed, process, process / 10.0, gui, gui / 10.0,
                replots / elapsed);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 20;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_live [--seconds S]\n");
            return 2;
        }
    }
    if (seconds <= 0)
        seconds = 20;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SONDREX_LOOPBACK_ONLY", "1");

    // The program keeps its database and settings in the working directory.
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    MainWindow::applyScaleFactor(work.filePath(QStringLiteral("scale_factor.ini")));
    QApplication app(argc, argv);
    MainWindow::setApplicationIdentity();
    // The user's own settings stay untouched.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.filePath(QStringLiteral("config")));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    std::vector<std::unique_ptr<Instrument>> instruments;
    for (int i = 0; i < 3; ++i) {
        instruments.emplace_back(new Instrument);
        if (!instruments.back()->start()) {
            std::fprintf(stderr, "bench_live: the fake instrument does not start\n");
            return 1;
        }
    }

    MainWindow window;
    window.show();
    auto* tabs = window.centralWidget()->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    const int startTab = tabs->currentIndex();
    const char* const panels[] = {"device1", "device2", "device3"};
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(3);
        auto* panel = window.centralWidget()->findChild<DeviceStatusWidget*>(QLatin1String(panels[i]));
        if (!connectPanel(panel, instruments[size_t(i)]->port)) {
            std::fprintf(stderr, "bench_live: panel %d does not connect\n", i + 1);
            return 1;
        }
        tabs->setCurrentIndex(startTab);
        if (i == 0)
            measure(window, 1, seconds);
        else if (i == 2)
            measure(window, 3, seconds);
    }
    return 0;
}
