#include "Measure.h"

#include <QDir>
#include <QSettings>

QString Measure::settingsFilePath()
{
    return QDir::currentPath() + QStringLiteral("/scale_factor.ini");
}

namespace {

// A count the file holds as a positive whole number, else the default: a
// measurement of 0 or -1 seconds, or an averaging window of no readings,
// shows nonsense ("Meas Time: -1 s / 0 s") and measures nothing.
int positiveOr(const QSettings& ini, const QString& key, int fallback)
{
    bool ok = false;
    const int value = ini.value(key, fallback).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

void Measure::load(const QString& fileName)
{
    const Measure defaults;
    QSettings ini(fileName, QSettings::IniFormat);
    // Text that is not a number reads as 0; for AutoSave an empty value, 0
    // or false reads as false and anything else as true (QVariant's rules).
    measTime = positiveOr(ini, QStringLiteral("MeasTime"), defaults.measTime);
    autoSave = ini.value(QStringLiteral("AutoSave"), defaults.autoSave).toBool();
    drAvgLen = positiveOr(ini, QStringLiteral("DrAvgLen"), defaults.drAvgLen);
    doseThreshold = ini.value(QStringLiteral("Dose_THR"), defaults.doseThreshold).toDouble();
}

bool Measure::save(const QString& fileName) const
{
    QSettings ini(fileName, QSettings::IniFormat);
    ini.setValue(QStringLiteral("MeasTime"), measTime);
    ini.setValue(QStringLiteral("AutoSave"), autoSave);
    ini.setValue(QStringLiteral("DrAvgLen"), drAvgLen);
    ini.setValue(QStringLiteral("Dose_THR"), doseThreshold);
    ini.sync();
    return ini.status() == QSettings::NoError;
}
