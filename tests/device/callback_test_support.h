// Shared pieces of the message-callback tests: frames as the frame reader
// hands them over, and a tap that takes the device object's posted events
// before it delivers them.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QObject>

#include <cstring>
#include <vector>

#include "device/MXXDeviceEvent.h"
#include "devlink/frame.h"

namespace cbtest {

// A frame as the reader hands it over: header, payload, XOR. The buffer
// behind the payload is filled with 0xAA, standing for an earlier, longer
// frame, so a callback that reads past its payload shows it.
inline std::vector<unsigned char> frameBytes(int command, const QByteArray& payload)
{
    std::vector<unsigned char> f(12 + 65536, 0xAA);
    const quint16 length = static_cast<quint16>(payload.size() + 1);
    std::memcpy(f.data(), "KTVL", 4);
    f[4] = command & 0xFF;
    f[5] = (command >> 8) & 0xFF;
    f[6] = length & 0xFF;
    f[7] = length >> 8;
    f[8] = f[9] = f[10] = 0;
    unsigned char x = 0;
    for (int i = 0; i < 11; ++i)
        x ^= f[i];
    f[11] = x;
    std::memcpy(f.data() + 12, payload.constData(), static_cast<size_t>(payload.size()));
    unsigned char px = 0;
    for (char c : payload)
        px ^= static_cast<unsigned char>(c);
    f[12 + payload.size()] = px;
    return f;
}

inline const DeviceFrame* asFrame(const std::vector<unsigned char>& f)
{
    return reinterpret_cast<const DeviceFrame*>(f.data());
}

inline QByteArray le32(quint32 v)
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
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != MXXDeviceEvent::EventType)
            return false;
        events.append(*static_cast<MXXDeviceEvent*>(e));
        return true;
    }
    QList<MXXDeviceEvent> events;
};

} // namespace cbtest
