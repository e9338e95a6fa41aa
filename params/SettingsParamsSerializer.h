// Parameters kept in the program's settings store, inside one settings
// group, instead of a file.
#pragma once

#include "ParamsSerializer.h"

#include <QSettings>

class SettingsParamsSerializer : public ParamsSerializer
{
public:
    // Opens the user's settings store (organization and application names of
    // the program) and enters the group.
    explicit SettingsParamsSerializer(const QString& group);
    // Leaves the group; the settings object writes what is pending.
    ~SettingsParamsSerializer() override;

    // A dotted key stays one setting name with dots in it.
    void setValue(const QString& key, const QString& value) override;
    // One nested settings group per element of groups (empty names too).
    void setGroupValue(const QStringList& groups, const QString& key, const QString& value) override;
    QString value(const QString& key, const QString& defaultValue) const override;
    QString groupValue(const QStringList& groups, const QString& key,
                       const QString& defaultValue) const override;
    // The settings are the store: nothing to write, the file name is unused.
    bool save(const QString& fileName) override;

private:
    // The group operations enter and leave groups on a const lookup too.
    mutable QSettings settings;
};
