// One file-transfer chunk as the M70 and M72 families send it (message
// 9003): u32 chunk number, u32 offset of the data in the file, u32 data
// length, u32 total size of the file, then the data.
#pragma once

#include <QtGlobal>

#include "protocols/SpectrometerMessages.h"

struct TransferChunk {
    static constexpr int headerSize = 16;

    quint32 number = 0;
    quint32 offset = 0;
    // The data bytes at hand: the announced length, cut to what the payload
    // carries, so no copy ever reads past the frame.
    qint32 length = 0;
    // The file's size as the device announces it (M72 compares it signed).
    quint32 total = 0;
    const unsigned char* data = nullptr;

    // False for a payload that does not hold the whole header and for a
    // negative length (a corrupt header: no meaning can be given to it).
    bool parse(const unsigned char* payload, int payloadLength)
    {
        if (!payload || payloadLength < headerSize)
            return false;
        number = wire::readLE<quint32>(payload);
        offset = wire::readLE<quint32>(payload + 4);
        const qint32 announced = wire::readLE<qint32>(payload + 8);
        total = wire::readLE<quint32>(payload + 12);
        if (announced < 0)
            return false;
        length = qMin(announced, qint32(payloadLength - headerSize));
        data = payload + headerSize;
        return true;
    }
};
