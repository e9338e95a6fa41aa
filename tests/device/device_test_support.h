// Shared pieces of the device-layer tests: a protocol that records what it
// is handed, frames for the fake instrument, and the library's start/stop.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <vector>

#include "device/MXXDevice.h"
#include "device/MessageCallbacks.h"
#include "devlink/comm.h"
#include "fake_instrument/fake_instrument.h"

// A numbered test message: the instrument sends message 10005 with the
// number in its first four bytes.
#pragma pack(push, 1)
struct TestSeqRecord
{
    quint32 seq;
    quint32 spare;
};
#pragma pack(pop)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<TestSeqRecord>)

namespace devtest {

constexpr int kSeqMessage = 10005;

inline std::vector<uint8_t> le32(quint32 v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline fake::Frame seqFrame(quint32 seq)
{
    fake::Frame f;
    f.command = kSeqMessage;
    f.payload = le32(seq);
    f.payload.resize(8, 0);
    return f;
}

inline void sendBurst(fake::FakeInstrument& dev, quint32 first, quint32 count)
{
    for (quint32 i = 0; i < count; ++i)
        dev.send(seqFrame(first + i));
}

inline QString netString(int port)
{
    return QStringLiteral("NETW/127.0.0.1/%1/1000").arg(port);
}

// Records every numbered message it receives, and its bind/unbind, into a
// log shared with the test.
class SeqProtocol : public Protocol
{
public:
    SeqProtocol(const QString& name, QStringList* log, int family = 23)
        : name_(name), log_(log), family_(family)
    {
        detail::registerPayloadType<std::tr1::shared_ptr<TestSeqRecord>>(
            "std::tr1::shared_ptr<TestSeqRecord>");
    }

    void bind(int handle, QThread* worker) override
    {
        Protocol::bind(handle, worker);
        if (log_)
            log_->append(name_ + " bind");
        device_add_handler(handle, kSeqMessage, recordCallback<TestSeqRecord, 23>);
    }

    void unbind() override
    {
        if (log_)
            log_->append(QStringLiteral("%1 unbind after %2").arg(name_).arg(seqs.size()));
        Protocol::unbind();
    }

    int type() const override { return family_; }

    bool receiveData(QVariant& data) override
    {
        if (data.metaType() != QMetaType::fromType<std::tr1::shared_ptr<TestSeqRecord>>())
            return false;
        const auto record = data.value<std::tr1::shared_ptr<TestSeqRecord>>();
        const quint32 seq = record->seq;
        if (EventGuard::isBusy())
            deliveredUnderGuard = true;
        seqs.append(seq);
        spares.append(record->spare);
        if (onMessage)
            onMessage(seq);
        return true;
    }

    QList<quint32> seqs;
    QList<quint32> spares;
    bool deliveredUnderGuard = false;
    std::function<void(quint32)> onMessage;

private:
    QString name_;
    QStringList* log_;
    int family_;
};

inline QList<quint32> range(quint32 first, quint32 count)
{
    QList<quint32> r;
    for (quint32 i = 0; i < count; ++i)
        r.append(first + i);
    return r;
}

// A TCP port on 127.0.0.1 with nothing listening on it.
int closedLoopbackPort();

} // namespace devtest
