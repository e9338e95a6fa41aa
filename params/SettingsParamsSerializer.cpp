/*
 * Keeps parameters in QSettings inside one group, entered on construction and left on destruction.
 * Each group operation enters one settings group per element, then leaves as many, so every call
 * ends back in the constructor's group. Saving has nothing to do.
 */
#include "SettingsParamsSerializer.h"

SettingsParamsSerializer::SettingsParamsSerializer(const QString& group)
{
    settings.beginGroup(group);
}

SettingsParamsSerializer::~SettingsParamsSerializer()
{
    settings.endGroup();
}

void SettingsParamsSerializer::setValue(const QString& key, const QString& value)
{
    settings.setValue(key, value);
}

void SettingsParamsSerializer::setGroupValue(const QStringList& groups, const QString& key, const QString& value)
{
    for (const QString& group : groups)
        settings.beginGroup(group);
    settings.setValue(key, value);
    for (qsizetype i = 0; i < groups.size(); ++i)
        settings.endGroup();
}

QString SettingsParamsSerializer::value(const QString& key, const QString& defaultValue) const
{
    return settings.value(key, defaultValue).toString();
}

QString SettingsParamsSerializer::groupValue(const QStringList& groups, const QString& key,
                                             const QString& defaultValue) const
{
    for (const QString& group : groups)
        settings.beginGroup(group);
    const QString found = value(key, defaultValue);
    for (qsizetype i = 0; i < groups.size(); ++i)
        settings.endGroup();
    return found;
}

bool SettingsParamsSerializer::save(const QString&)
{
    // Each value went into the settings when it was set, so this always reports success.
    return true;
}
