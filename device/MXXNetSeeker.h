#ifndef SONDREX_DEVICE_MXXNETSEEKER_H
#define SONDREX_DEVICE_MXXNETSEEKER_H

#include <QAbstractSocket>
#include <QHash>
#include <QObject>
#include <QString>

class QTcpSocket;

// Device key text -> value text, as a network host lists the devices it offers.
typedef QHash<QString, QString> VirtualDeviceList;

// Asks one network host for the list of devices it offers.
//
// Wire protocol over TCP: the client sends "list" and a zero byte once the
// connection is up; the host answers with a big-endian u16 length N and N
// bytes of UTF-8 text (ended by the first zero byte or by the end of the N
// bytes). The text holds items separated by spaces, each "key" or
// "key|value". One reply per request; the connection is dropped afterwards.
class MXXNetSeeker : public QObject
{
    Q_OBJECT

public:
    MXXNetSeeker(const QString &host, quint16 port, QObject *parent = nullptr);
    ~MXXNetSeeker() override;

signals:
    void devicesFound(QString host, VirtualDeviceList dev_addrs);

public slots:
    // Starts over from any state: drops a running exchange and connects anew.
    void seekForDevices();

private slots:
    void connected();
    void connectionError(QAbstractSocket::SocketError error);
    void readDeviceList();

private:
    VirtualDeviceList *devices;
    QTcpSocket *socket;
    QString host;
    quint16 port;
    quint16 blockSize; // length of the awaited reply; 0 until its prefix is read
};

#endif
