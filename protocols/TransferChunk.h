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
    // The data bytes: exactly what the payload carries after the header.
    qint32 length = 0;
    // The file's size as the device announces it (M72 compares it signed).
    quint32 total = 0;
    const unsigned char* data = nullptr;

    // False for anything that is not a chunk of a file: a payload that does
    // not hold the whole header, an announced length that is not exactly the
    // data the payload carries, and data that would end past the file's
    // total. The status reply of 8003 comes under the chunks' id (9003); it
    // must neither start, continue, complete nor abandon a file, and these
    // checks are what tells it apart.
    bool parse(const unsigned char* payload, int payloadLength)
    {
        if (!payload || payloadLength < headerSize)
            return false;
        number = wire::readLE<quint32>(payload);
        offset = wire::readLE<quint32>(payload + 4);
        const qint32 announced = wire::readLE<qint32>(payload + 8);
        total = wire::readLE<quint32>(payload + 12);
        if (announced != payloadLength - headerSize)
            return false;
        // 64 bits: device-sent values may not wrap.
        if (quint64(offset) + quint64(quint32(announced)) > quint64(total))
            return false;
        length = announced;
        data = payload + headerSize;
        return true;
    }
};
