/*
 * Flattens grouped keys into dotted names and keeps parameter values in a hash keyed by them.
 * Splits a file's bytes into trimmed key=value lines, and reads and writes whole files, the latter
 * through QSaveFile.
 */
#include "ParamsSerializer.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

// Empty groups are skipped, so groups {"a", "", "b"} with key "k" give "a.b.k".
QString dottedKey(const QStringList& groups, const QString& key)
{
    QString dotted;
    for (const QString& group : groups) {
        if (!group.isEmpty())
            dotted += group + QLatin1Char('.');
    }
    return dotted + key;
}

bool isSecretParameter(const QString& key)
{
    // Only the last dotted segment counts, matched without case, so "net.Manual_Mode_Passphrase"
    // is secret.
    const QString name = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1);
    return name.compare(QLatin1String("manual_mode_passphrase"), Qt::CaseInsensitive) == 0;
}

void HashParamsSerializer::setValue(const QString& key, const QString& value)
{
    values.insert(key, value);
}

void HashParamsSerializer::setGroupValue(const QStringList& groups, const QString& key, const QString& value)
{
    setValue(dottedKey(groups, key), value);
}

QString HashParamsSerializer::value(const QString& key, const QString& defaultValue) const
{
    return values.value(key, defaultValue);
}

QString HashParamsSerializer::groupValue(const QStringList& groups, const QString& key,
                                         const QString& defaultValue) const
{
    return value(dottedKey(groups, key), defaultValue);
}

QStringList HashParamsSerializer::sortedKeys() const
{
    QStringList keys = values.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

QList<HashParamsSerializer::Line> HashParamsSerializer::parameterLines(const QByteArray& bytes)
{
    QByteArrayView text(bytes);
    // A leading UTF-8 byte order mark is dropped so that it does not become part of the first key.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    QList<Line> lines;
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf('\n');
        QByteArrayView raw = end < 0 ? text : text.first(end);
        text = end < 0 ? QByteArrayView() : text.sliced(end + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);

        const QStringList parts = QString::fromUtf8(raw).split(QLatin1Char('='));
        // Blank lines, lines without "=" and lines with more than one "=" are skipped.
        if (parts.size() != 2)
            continue;
        // Key and value are trimmed with inner whitespace collapsed, and the untrimmed value is
        // kept as well: "a =  b  c " gives "a", "b c" and "  b  c ".
        lines.append({parts[0].simplified(), parts[1].simplified(), parts[1]});
    }
    return lines;
}

QByteArray HashParamsSerializer::readFile(const QString& fileName)
{
    QFile file(fileName);
    // A missing or unreadable file yields empty bytes, which parameterLines turns into no lines.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool HashParamsSerializer::writeFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    // The atomic replace needs a new file beside the old one; where the
    // directory does not allow that, the file is written in place, so a save
    // succeeds wherever the file itself may be written.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

QString HashParamsSerializer::oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
