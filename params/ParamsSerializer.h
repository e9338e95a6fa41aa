// The store behind the parameter editor: device parameters as text values
// under dotted keys ("SlaveParams.defaults.Flags", "Params.serial_no").
// The tree editor reads every parameter from a serializer and writes every
// parameter into one; the parameter dialog picks the serializer by the
// file's extension and asks it to save.
//
// Qt Core only: the file readers also run under the fuzzer, which has no
// widgets.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class ParamsSerializer
{
public:
    virtual ~ParamsSerializer() = default;

    // Stores the value under the key, replacing an earlier one.
    virtual void setValue(const QString& key, const QString& value) = 0;
    // setValue under the dotted key made of the groups and the key.
    virtual void setGroupValue(const QStringList& groups, const QString& key, const QString& value) = 0;
    // The stored value, or defaultValue when the key is absent.
    virtual QString value(const QString& key, const QString& defaultValue) const = 0;
    virtual QString groupValue(const QStringList& groups, const QString& key,
                               const QString& defaultValue) const = 0;
    // Writes the store to the named file; false when it was not written.
    virtual bool save(const QString& fileName) = 0;
    // After a failed save: what in the store kept it from being written
    // (naming the keys, never the values); empty when the file itself
    // could not be written.
    virtual QString errorString() const { return {}; }
};

// The group names that are not empty, each followed by ".", then the name:
// SlaveParams, defaults and Flags give "SlaveParams.defaults.Flags".
QString dottedKey(const QStringList& groups, const QString& key);

// True for the parameter that holds the device's manual-mode passphrase
// (by its last dotted part, in any letter case): its editor hides what is
// typed, and nothing may print it.
bool isSecretParameter(const QString& key);

// The serializers that keep their values in a hash: exact, case-sensitive
// keys, one value per key, the group operations going through dottedKey.
class HashParamsSerializer : public ParamsSerializer
{
public:
    void setValue(const QString& key, const QString& value) override;
    void setGroupValue(const QStringList& groups, const QString& key, const QString& value) override;
    QString value(const QString& key, const QString& defaultValue) const override;
    QString groupValue(const QStringList& groups, const QString& key,
                       const QString& defaultValue) const override;

    // Every key of the store, sorted by UTF-16 code units (upper case first),
    // the order in which the files list them.
    QStringList sortedKeys() const;

protected:
    // One "key = value" line of a file as read: key and value with white
    // space around them dropped and inner runs reduced to one blank, and the
    // value as it stood after the "=".
    struct Line
    {
        QString key;
        QString value;
        QString rawValue;
    };

    // The lines of a file's bytes that carry a parameter (exactly one "=").
    // A leading UTF-8 byte order mark is dropped and lines may end in CR LF,
    // as files edited on Windows do.
    static QList<Line> parameterLines(const QByteArray& bytes);
    // The file's bytes, or nothing when it cannot be read.
    static QByteArray readFile(const QString& fileName);
    // Replaces the file as a whole (a failed write leaves the old file
    // intact), or writes it in place where its directory is read-only;
    // false when the file could not be written completely.
    static bool writeFile(const QString& fileName, const QByteArray& bytes);
    // A value as one line: a line break in it becomes a blank, so a value
    // set by the editor cannot add lines (and parameters) of its own.
    static QString oneLine(QString text);

    QHash<QString, QString> values;
};
