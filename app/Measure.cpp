#include "Measure.h"

#include <QDir>
#include <QSettings>

QString Measure::settingsFilePath()
{
    return QDir::currentPath() + QStringLiteral("/scale_factor.ini");
}

void Measure::load(const QString& fileName)
{
    QSettings ini(fileName, QSettings::IniFormat);
    // Text that is not a number reads as 0; for AutoSave an empty value, 0
    // or false reads as false and anything else as true (QVariant's rules).
    measTime = ini.value(QStringLiteral("MeasTime"), 5).toInt();
    autoSave = ini.value(QStringLiteral("AutoSave"), true).toBool();
    drAvgLen = sanitizedAverageLength(ini.value(QStringLiteral("DrAvgLen"), 5).toInt());
    doseThreshold = ini.value(QStringLiteral("Dose_THR"), 50.0).toDouble();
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
