// Display texts of device values: dose and dose rate, GPS coordinates.
#pragma once

#include <QString>
#include <QtGlobal>

class QAbstractItemModel;

// A GPS position as the instrument stores it: three little-endian 32-bit
// words. In each coordinate word bits 0..16 hold degrees * 100 + whole
// minutes and bits 17..30 the fraction of the minute in 1/10000; flags bit 7
// (first) and bit 8 (second) mark a positive coordinate.
struct PackedGpsPosition
{
    quint32 flags;
    quint32 first;
    quint32 second;
};

// Writes the number text and the unit text ("µSv", "mR" ...) of a dose or
// dose-rate value. unitType: 0 Gy, 1 Sv, 2 R, 3 rem (others show as Gy);
// the value is in nGy, nSv, nrem, or µR for roentgen. Callers build a rate
// as "%1 %2/hr". A value that is not a number leaves `number` untouched.
void formatDose(float value, int unitType, QString& number, QString& unit);

// Degrees, minutes and seconds with a hemisphere letter. axis 1 is latitude
// (N/S), axis 0 longitude (E/W); any other axis gets no letter.
QString formatCoordinate(double degrees, int axis);

// Converts nSv (or nGy) into the base scale of the unit selector, the scale
// formatDose expects. Unknown selectors give 0.
float convertDoseUnit(float value, int unitType);

// Both coordinates of a packed position in decimal degrees.
void decodeGpsPosition(const PackedGpsPosition& position, double& first, double& second);

// Rows a list or tree view is sized for.
int defaultVisibleRows(const QAbstractItemModel* model);
