/*
 * Text reads of the M51 family: each fills a zeroed 9-byte buffer under the lock, so the ninth
 * byte always terminates the text.
 */
#include "protocols/M51Protocol.h"

M51Protocol::M51Protocol() = default;

M51Protocol::~M51Protocol() = default;

QString M51Protocol::read8001(int addr)
{
    char text[9] = {};
    return locked<&m51_read_8001>(quint16(addr), text) ? family::replyText(text, 8) : QString();
}

QString M51Protocol::readIdent(int addr)
{
    char text[9] = {};
    return locked<&m51_read_ident>(quint16(addr), text) ? family::replyText(text, 8) : QString();
}
