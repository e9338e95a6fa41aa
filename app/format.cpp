#include "format.h"

#include <QChar>

#include <cmath>

namespace {

const QChar kMicroSign(0x00B5);  // MICRO SIGN, not the Greek letter mu
const QChar kDegreeSign(0x00B0);

QString doseSymbol(int unitType)
{
    switch (unitType) {
    case 1: return QStringLiteral("Sv");
    case 2: return QStringLiteral("R");
    case 3: return QStringLiteral("rem");
    default: return QStringLiteral("Gy");
    }
}

} // namespace

void formatDose(float value, int unitType, QString& number, QString& unit)
{
    // Roentgen arrives in µR, the others in nano units: the three prefixes
    // of each scale are one step apart.
    const bool roentgen = (unitType == 2);
    QString prefix;
    float shown = value;
    if (value > 1000000.0f) {
        prefix = roentgen ? QString() : QStringLiteral("m");
        shown = value / 1000000.0f;
    } else if (value > 1000.0f) {
        prefix = roentgen ? QStringLiteral("m") : QString(kMicroSign);
        shown = value / 1000.0f;
    } else {
        prefix = roentgen ? QString(kMicroSign) : QStringLiteral("n");
    }

    const double n = shown;
    // The decimals follow the unrounded number, so 9.96 shows as "10.0".
    if (n < 0)
        number = QStringLiteral("%1").arg(n, 4, 'f', 3, QLatin1Char(' '));
    else if (n < 10)
        number = QStringLiteral("%1").arg(n, 2, 'f', 1, QLatin1Char(' '));
    else if (n >= 10)
        number = QStringLiteral("%1").arg(n, 2, 'f', 0, QLatin1Char(' '));
    // not a number: every comparison is false and the caller's text stays

    unit = QStringLiteral("%1%2").arg(prefix, doseSymbol(unitType));
}

QString formatCoordinate(double degrees, int axis)
{
    QString letter;
    if (axis == 1)
        letter = degrees < 0 ? QStringLiteral("S") : QStringLiteral("N");
    else if (axis == 0)
        letter = degrees < 0 ? QStringLiteral("W") : QStringLiteral("E");

    // Truncation stays in floating point so that a wild value (no fix yet,
    // NaN) cannot overflow an integer conversion.
    const double a = std::fabs(degrees);
    double whole = std::trunc(a);
    const double m = (a - whole) * 60.0;
    double minutes = std::trunc(m);
    const float seconds = static_cast<float>((m - minutes) * 60.0);
    QString secondsText = QString::number(static_cast<double>(seconds), 'f', 1);
    // Seconds just under a full minute round up to "60.0": that minute is
    // carried, and a full 60 minutes into the degrees, as on any map.
    if (secondsText == QLatin1String("60.0")) {
        secondsText = QStringLiteral("0.0");
        minutes += 1;
        if (minutes >= 60) {
            minutes = 0;
            whole += 1;
        }
    }

    return QStringLiteral("%1%2 %3' %4\" %5")
        .arg(QString::number(whole, 'f', 0))
        .arg(kDegreeSign)
        .arg(QString::number(minutes, 'f', 0))
        .arg(secondsText)
        .arg(letter);
}

float convertDoseUnit(float value, int unitType)
{
    switch (unitType) {
    case 0:
    case 1:
        return value;
    case 2:
        return static_cast<float>(static_cast<double>(value) * 0.1);
    case 3:
        return value * 100.0f;
    default:
        return 0.0f;
    }
}

void decodeGpsPosition(const PackedGpsPosition& position, double& first, double& second)
{
    auto decode = [](quint32 w) {
        const quint32 p = w & 0x1FFFFu;
        const quint32 deg = p / 100;
        const quint32 min = p % 100;
        const quint32 fraction = (w >> 17) & 0x3FFFu;
        return deg + ((min / 100.0 + fraction / 1000000.0) / 60.0) * 100.0;
    };
    first = decode(position.first);
    second = decode(position.second);
    if (!(position.flags & 0x80u))
        first = -first;
    if (!(position.flags & 0x100u))
        second = -second;
}

int defaultVisibleRows(const QAbstractItemModel* /*model*/)
{
    return 20;
}
