#include "device/MXXNetSeeker.h"

#include <QByteArray>
#include <QMetaType>
#include <QStringList>
#include <QTcpSocket>
#include <QtEndian>

#include <cstdio>

namespace {
// "list" with its terminating zero: the host reads a C string.
const char kListRequest[] = "list";
const qint64 kListRequestSize = sizeof(kListRequest); // 5 bytes, zero included
} // namespace

MXXNetSeeker::MXXNetSeeker(const QString &host, quint16 port, QObject *parent)
    : QObject(parent),
      devices(new VirtualDeviceList),
      socket(new QTcpSocket(this)),
      host(host),
      port(port),
      blockSize(0)
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    connect(socket, &QTcpSocket::readyRead, this, &MXXNetSeeker::readDeviceList);
    connect(socket, &QTcpSocket::connected, this, &MXXNetSeeker::connected);
    connect(socket, &QTcpSocket::errorOccurred, this, &MXXNetSeeker::connectionError);
}

MXXNetSeeker::~MXXNetSeeker()
{
    delete devices;
}

void MXXNetSeeker::seekForDevices()
{
    blockSize = 0;
    socket->abort();
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void MXXNetSeeker::connected()
{
    socket->write(kListRequest, kListRequestSize);
}

void MXXNetSeeker::connectionError(QAbstractSocket::SocketError error)
{
    std::fprintf(stdout, "Net seeker error %d\n", static_cast<int>(error));
    std::fflush(stdout);
}

void MXXNetSeeker::readDeviceList()
{
    if (blockSize == 0) {
        if (socket->bytesAvailable() < 2)
            return;
        uchar prefix[2];
        if (socket->read(reinterpret_cast<char *>(prefix), 2) != 2) {
            socket->abort();
            return;
        }
        blockSize = qFromBigEndian<quint16>(prefix);
    }
    // The text may come in later segments than its length; wait for all of it.
    if (socket->bytesAvailable() < blockSize)
        return;

    const QByteArray block = socket->read(blockSize);
    if (block.size() < blockSize) {
        socket->abort();
        return;
    }

    const qsizetype end = block.indexOf('\0');
    const QString text = QString::fromUtf8(end < 0 ? block : block.left(end));

    devices->clear();
    const QStringList items = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QStringList parts = item.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        devices->insert(parts.at(0), parts.size() > 1 ? parts.at(1) : QString());
    }

    // The exchange is over before anyone hears of it: a receiver may ask
    // again from its slot, and that new connection must not be dropped here.
    socket->abort();
    emit devicesFound(host, *devices);
}
