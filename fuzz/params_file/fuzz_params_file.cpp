// The parameter file reader on any bytes, then the file written from what it
// read: that file must read back to the same parameters (plain texts and the
// passphrase exactly, hexadecimal keys as their number, scaled values within
// the written precision) and be written again byte for byte.
#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "SimpleParamsSerializer.h"
#include "fuzz_check.h"

namespace {

using KeyClass = SimpleParamsSerializer::KeyClass;

QString asWrittenNumber(const QString& text)
{
    bool ok = false;
    const qulonglong number = text.toULongLong(&ok, 10);
    return QString::number(ok && number <= 0xFFFFFFFFull ? number : 0);
}

bool closeEnough(const QString& before, const QString& after)
{
    const double a = before.toDouble();
    const double b = after.toDouble();
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    // Subnormal values keep too few digits to compare by ratio.
    if (std::fabs(a) < 1e-300)
        return std::fabs(b) < 1e-299;
    return std::fabs(a - b) <= 1e-5 * std::fabs(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SimpleParamsSerializer read;
    read.readText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QByteArray written = read.toText();

    // A key that begins with U+FEFF and sorts first would be taken for a
    // byte order mark when read back; such a file is not compared.
    if (written.startsWith("\xEF\xBB\xBF"))
        return 0;

    SimpleParamsSerializer again;
    again.readText(written);
    int writtenKeys = 0;
    for (const QString& key : read.sortedKeys()) {
        const KeyClass kind = SimpleParamsSerializer::keyClass(key);
        if (kind == KeyClass::NeverWritten) {
            check(again.value(key, "<absent>") == "<absent>");
            continue;
        }
        ++writtenKeys;
        const QString before = read.value(key, QString());
        const QString after = again.value(key, "<absent>");
        switch (kind) {
        case KeyClass::Plain:
            check(after == before);
            break;
        case KeyClass::Verbatim:
            check(after == QString(before).replace('\r', ' '));
            break;
        case KeyClass::Hexadecimal:
            check(after == asWrittenNumber(before));
            break;
        case KeyClass::Scaled:
            check(closeEnough(before, after));
            break;
        case KeyClass::NeverWritten:
            break;
        }
    }
    check(again.sortedKeys().size() == writtenKeys);
    check(again.toText() == written);
    return 0;
}
