/*
 * Implements the M17 device's commands on the C functions of the m17 family library, all on the
 * member handle_. Each method makes one call with a wait of kWait and converts between Qt types
 * and the library's fixed-size buffers: eight-byte text fields, 64-byte blocks and six date and
 * time integers. Each returns true only when the call returns DEVICE_RESULT_DONE.
 */
#include "device/M17Protocol.h"

#include <cstring>

#include "devlink/device.h"
#include "devlink/families/m17.h"

namespace {

constexpr int kWait = 1;
constexpr int kBlockSize = 64;
constexpr int kTextSize = 8;
constexpr int kMaxWrite8102 = 65532;

// A device text field: characters up to the first zero byte, at most 8.
QString fieldText(const char* buffer)
{
    // strnlen stops after 8 bytes even without a zero byte, and each byte maps to one Latin-1
    // character.
    return QString::fromLatin1(buffer, static_cast<qsizetype>(strnlen(buffer, kTextSize)));
}

} // namespace

M17Protocol::M17Protocol() = default;

M17Protocol::~M17Protocol() = default;

int M17Protocol::type() const
{
    return DeviceType::M17;
}

bool M17Protocol::restart() const
{
    return m17_restart(handle_) == DEVICE_RESULT_DONE;
}

bool M17Protocol::getDateTime(QDateTime& dt) const
{
    // The six fields are year, month, day, hour, minute and second, the same order setDateTime
    // sends.
    qint32 fields[6] = {};
    if (m17_get_date_time(handle_, fields, kWait) != DEVICE_RESULT_DONE)
        return false;
    dt.setDate(QDate(fields[0], fields[1], fields[2]));
    dt.setTime(QTime(fields[3], fields[4], fields[5], 0));
    return true;
}

bool M17Protocol::setDateTime(const QDateTime& dt) const
{
    const QDate date = dt.date();
    const QTime time = dt.time();
    const qint32 fields[6] = {date.year(), date.month(),  date.day(),
                              time.hour(), time.minute(), time.second()};
    return m17_set_date_time(handle_, fields, kWait) == DEVICE_RESULT_DONE;
}

QString M17Protocol::readIdent() const
{
    // Zero-filled, so a shorter reply still ends in a zero byte.
    char buffer[kTextSize + 1] = {};
    if (m17_read_ident(handle_, buffer, kWait) != DEVICE_RESULT_DONE)
        return QString();
    return fieldText(buffer);
}

QString M17Protocol::read8001() const
{
    char buffer[kTextSize + 1] = {};
    if (m17_read_8001(handle_, buffer, kWait) != DEVICE_RESULT_DONE)
        return QString();
    return fieldText(buffer);
}

bool M17Protocol::write8104(const QString& text) const
{
    // The UTF-8 bytes are cut to eight and the rest is zero-filled: "ABC" sends A, B, C and five
    // zero bytes.
    char field[kTextSize] = {};
    const QByteArray utf8 = text.toUtf8();
    std::memcpy(field, utf8.constData(), static_cast<size_t>(qMin<qsizetype>(utf8.size(), kTextSize)));
    return m17_write_8104(handle_, field, kWait) == DEVICE_RESULT_DONE;
}

bool M17Protocol::read8008(quint32& value) const
{
    uint32_t reply = 0;
    if (m17_read_8008(handle_, &reply, kWait) != DEVICE_RESULT_DONE)
        return false;
    value = reply;
    return true;
}

bool M17Protocol::write8105(const quint32& value) const
{
    return m17_write_8105(handle_, value, kWait) == DEVICE_RESULT_DONE;
}

bool M17Protocol::read8100(quint32& value) const
{
    uint32_t reply = value;
    const int result = m17_read_8100(handle_, &reply, kWait);
    // Done (0) and not accepted (1: refused, or busy to the last send) both
    // mean a reply arrived and wrote its parameter field; silence and send
    // errors leave value alone.
    if (result == DEVICE_RESULT_DONE || result == DEVICE_RESULT_REFUSED)
        value = reply;
    return result == DEVICE_RESULT_DONE;
}

bool M17Protocol::write8103(quint8 code, int value) const
{
    // A negative value is sent as its 32-bit two's-complement pattern: -1 becomes 4294967295.
    return m17_write_8103(handle_, code, static_cast<uint32_t>(value), kWait) == DEVICE_RESULT_DONE;
}

bool M17Protocol::query8101(int index, void* block) const
{
    if (!block)
        return false;
    // The reply lands in a local buffer first, so block is written only after a successful query;
    // the caller's block must hold 64 bytes.
    unsigned char reply[kBlockSize] = {};
    if (m17_query_8101(handle_, static_cast<uint16_t>(index), reply, kWait) != DEVICE_RESULT_DONE)
        return false;
    std::memcpy(block, reply, kBlockSize);
    return true;
}

bool M17Protocol::write8102(int index, const void* data, int length) const
{
    // Refused before any call: a negative length, a length above 65532, or a positive length
    // without data. A length of 0 may come with null data.
    if (length < 0 || length > kMaxWrite8102 || (length > 0 && !data))
        return false;
    return m17_write_8102(handle_, static_cast<uint16_t>(index), data, length, kWait)
           == DEVICE_RESULT_DONE;
}
