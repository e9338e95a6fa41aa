/*
 * Turns device reply bytes and file paths into their text and byte forms.
 */
#include "protocols/ProtocolPattern.h"

namespace family {

QString replyText(const char* bytes, int size)
{
    int n = 0;
    while (n < size && bytes[n] != '\0')
        ++n;
    return QString::fromUtf8(bytes, n);
}

bool devicePathFits(const QString& path, int field, QByteArray& bytes)
{
    // bytes holds the full path even when the result is false.
    bytes = path.toUtf8();
    return bytes.size() <= field;
}

} // namespace family
