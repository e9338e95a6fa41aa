// The network device-list client against a local host that plays the device
// list server: request bytes, reply parsing, replies split across segments,
// restarts and a refused port.

#include "device/MXXNetSeeker.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray reply(const QByteArray &text)
{
    QByteArray out;
    out.append(char((text.size() >> 8) & 0xff));
    out.append(char(text.size() & 0xff));
    out.append(text);
    return out;
}

// Sends everything written to standard output while it lives into a file.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        file.open();
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        ::dup2(file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        saved = -1;
    }
    QByteArray text()
    {
        std::fflush(stdout);
        QFile f(file.fileName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    QTemporaryFile file;
    int saved = -1;
};

} // namespace

class TestNetSeeker : public QObject
{
    Q_OBJECT

private:
    QTcpServer *server = nullptr;

    // Runs the event loop until cond holds or 10 s have passed.
    template <typename Cond>
    static bool waitFor(Cond cond)
    {
        QDeadlineTimer deadline(10000);
        while (!cond() && !deadline.hasExpired())
            QTest::qWait(5);
        return cond();
    }

    // Waits for the seeker's connection and for its whole request.
    QTcpSocket *acceptRequest()
    {
        if (!waitFor([this] { return server->hasPendingConnections(); }))
            return nullptr;
        QTcpSocket *peer = server->nextPendingConnection();
        peer->setParent(server);
        waitFor([peer] { return peer->bytesAvailable() >= 5; });
        return peer;
    }

    MXXNetSeeker *newSeeker()
    {
        return new MXXNetSeeker(QStringLiteral("127.0.0.1"), server->serverPort(), this);
    }

private slots:
    void init()
    {
        server = new QTcpServer(this);
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    }

    void cleanup()
    {
        delete server;
        server = nullptr;
    }

    void replyParsed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<VirtualDeviceList>("expected");

        QTest::newRow("three items, doubled space, bare key")
            << reply("a|1 b|2  c")
            << VirtualDeviceList{{"a", "1"}, {"b", "2"}, {"c", ""}};
        QTest::newRow("text after a second bar ignored")
            << reply("x|y|z") << VirtualDeviceList{{"x", "y"}};
        QTest::newRow("zero byte ends the text")
            << reply(QByteArray("k|v\0junk|1", 10)) << VirtualDeviceList{{"k", "v"}};
        QTest::newRow("later key replaces value")
            << reply("k|1 k|2") << VirtualDeviceList{{"k", "2"}};
        QTest::newRow("empty value kept") << reply("k|") << VirtualDeviceList{{"k", ""}};
        QTest::newRow("utf-8 text")
            << reply("Ger\xc3\xa4t|\xc2\xb5Sv") << VirtualDeviceList{{QStringLiteral("Ger\u00e4t"), QStringLiteral("\u00b5Sv")}};
        QTest::newRow("empty reply") << reply("") << VirtualDeviceList{};
        QTest::newRow("only spaces") << reply("   ") << VirtualDeviceList{};
    }

    void replyParsed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(VirtualDeviceList, expected);

        MXXNetSeeker *seeker = newSeeker();
        QSignalSpy found(seeker, &MXXNetSeeker::devicesFound);
        seeker->seekForDevices();

        QTcpSocket *peer = acceptRequest();
        QVERIFY(peer);
        QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64(5), 10000);
        QCOMPARE(peer->readAll(), QByteArray("list\0", 5));

        peer->write(answer);
        QVERIFY(found.wait(10000));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(found.at(0).at(1).value<VirtualDeviceList>(), expected);

        // The client drops the connection once it has its answer.
        QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 10000);
        delete seeker;
    }

    // The same reply, cut into two segments at every position: nothing is
    // reported before the last byte, and the table is complete afterwards.
    void replySplitAcrossReads_data()
    {
        QTest::addColumn<int>("cut");
        const QByteArray whole = reply("a|1 b|2  c");
        for (int cut = 1; cut < whole.size(); ++cut)
            QTest::addRow("cut at %d", cut) << cut;
    }

    void replySplitAcrossReads()
    {
        QFETCH(int, cut);
        const QByteArray whole = reply("a|1 b|2  c");

        MXXNetSeeker *seeker = newSeeker();
        QSignalSpy found(seeker, &MXXNetSeeker::devicesFound);
        seeker->seekForDevices();
        QTcpSocket *peer = acceptRequest();
        QVERIFY(peer);

        // The seeker's own socket: its readyRead reaches the seeker's slot
        // first, so once the spy sees it the first segment has been handled.
        auto *client = seeker->findChild<QTcpSocket *>();
        QVERIFY(client);
        QSignalSpy arrived(client, &QTcpSocket::readyRead);

        peer->write(whole.left(cut));
        peer->flush();
        QVERIFY(arrived.wait(10000));
        QCOMPARE(found.size(), 0);

        peer->write(whole.mid(cut));
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 10000);
        QCOMPARE(found.at(0).at(1).value<VirtualDeviceList>(),
                 (VirtualDeviceList{{"a", "1"}, {"b", "2"}, {"c", ""}}));
        delete seeker;
    }

    // A new request forgets a half-read answer and reads the next one from
    // its own length prefix.
    void restartAfterPartialReply()
    {
        MXXNetSeeker *seeker = newSeeker();
        QSignalSpy found(seeker, &MXXNetSeeker::devicesFound);
        seeker->seekForDevices();
        QTcpSocket *first = acceptRequest();
        QVERIFY(first);
        auto *client = seeker->findChild<QTcpSocket *>();
        QSignalSpy arrived(client, &QTcpSocket::readyRead);
        first->write(reply("old|1 older|2").left(6));
        QVERIFY(arrived.wait(10000));

        seeker->seekForDevices();
        QTcpSocket *second = acceptRequest();
        QVERIFY(second);
        QTRY_COMPARE_WITH_TIMEOUT(second->bytesAvailable(), qint64(5), 10000);
        QCOMPARE(second->readAll(), QByteArray("list\0", 5));
        second->write(reply("new|7"));
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 10000);
        QCOMPARE(found.at(0).at(1).value<VirtualDeviceList>(), (VirtualDeviceList{{"new", "7"}}));

        // A second complete exchange on the same seeker works as the first.
        seeker->seekForDevices();
        QTcpSocket *third = acceptRequest();
        QVERIFY(third);
        third->write(reply("again"));
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 2, 10000);
        QCOMPARE(found.at(1).at(1).value<VirtualDeviceList>(), (VirtualDeviceList{{"again", ""}}));
        delete seeker;
    }

    // A receiver that asks again straight from its devicesFound slot (a
    // refresh loop) gets the second answer too: finishing the first exchange
    // must not drop the connection the slot has just opened.
    void askAgainFromReceiver()
    {
        MXXNetSeeker *seeker = newSeeker();
        QSignalSpy found(seeker, &MXXNetSeeker::devicesFound);
        int asked = 0;
        connect(seeker, &MXXNetSeeker::devicesFound, seeker, [seeker, &asked] {
            if (++asked == 1)
                seeker->seekForDevices();
        });
        seeker->seekForDevices();
        QTcpSocket *first = acceptRequest();
        QVERIFY(first);
        first->write(reply("one|1"));
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 10000);

        QTcpSocket *second = acceptRequest();
        QVERIFY(second);
        QTRY_COMPARE_WITH_TIMEOUT(second->bytesAvailable(), qint64(5), 10000);
        QCOMPARE(second->readAll(), QByteArray("list\0", 5));
        second->write(reply("two|2"));
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 2, 10000);
        QCOMPARE(found.at(1).at(1).value<VirtualDeviceList>(), (VirtualDeviceList{{"two", "2"}}));
        delete seeker;
    }

    void refusedPortIsPrinted()
    {
        // A port that was just free on loopback: nothing listens there.
        const quint16 port = server->serverPort();
        server->close();

        StdoutCapture capture;
        MXXNetSeeker seeker(QStringLiteral("127.0.0.1"), port);
        QSignalSpy found(&seeker, &MXXNetSeeker::devicesFound);
        seeker.seekForDevices();

        const QByteArray expected = "Net seeker error "
            + QByteArray::number(int(QAbstractSocket::ConnectionRefusedError)) + "\n";
        QTRY_VERIFY_WITH_TIMEOUT(capture.text().contains(expected), 10000);
        capture.restore();
        QCOMPARE(found.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNetSeeker)
#include "tst_netseeker.moc"
