#include "SimpleParamsSerializer.h"

#include <QSet>

#include <algorithm>

namespace {

QSet<QString> lowerCased(std::initializer_list<const char*> keys)
{
    QSet<QString> set;
    for (const char* key : keys)
        set.insert(QString::fromUtf8(key).toLower());
    return set;
}

// The peak position and FWHM of the 662 keV line: the file holds them in
// hundredths of a channel, the editor in channels.
const QSet<QString>& scaledKeys()
{
    static const QSet<QString> keys = lowerCased({
        "SlaveParams.defaults.ppCs137", "SlaveParams.defaults.fwhmCs137",
        "SlaveParams.actual.ppCs137", "SlaveParams.actual.fwhmCs137"});
    return keys;
}

// Bit fields (the error mask among them) and identifiers: "0x..." in the
// file, decimal in the store, so that a spin box can hold them.
const QSet<QString>& hexadecimalKeys()
{
    static const QSet<QString> keys = lowerCased({
        "SlaveParams.defaults.Oscillator", "SlaveParams.actual.Oscillator",
        "SlaveParams.defaults.Flags", "SlaveParams.actual.Flags",
        "SlaveParams.defaults.chsumLUT", "SlaveParams.actual.chsumLUT",
        "Params.dpdata0", "Params.dpdata1", "Params.supress_stab", "Params.setup_iwrap",
        "Params.bt_hf_uuid", "Params.bt_hf_type", "Params.bt_gps_uuid", "Params.show_dose",
        "Params.dose_filter_len", "Params.error_mask"});
    return keys;
}

// What the device reports about itself but never takes back.
const QSet<QString>& neverWrittenKeys()
{
    static const QSet<QString> keys = lowerCased({
        "Params.serial_no", "Params.set_current_time", "Params.pws_revision",
        "Params.cpu_revision", "Params.model.KV-14", "Params.model.KV-16",
        "Params.model.NX-510", "Params.model.NX-512", "Params.model.NX-514",
        "Params.model.NX-520", "Params.model.NX-520.has_gm", "Params.model.NX-520.has_neut",
        "Params.model.NX-524", "Params.model.PL-33", "Params.model.PL-35",
        "Params.model.PL-41", "Params.model.PL-41.has_gm", "Params.model.PL-41.has_neut",
        "Params.model.PL-47", "Kortavel serial number", "Params.model.has_hama", "Params.",
        "Params", "Params.mz71p", "Params.mz71sc", "Params.Serial number",
        "Params.disable_bluetooth", "Params.kortavel_logo", "Params.Kortavel logo",
        "Params.Model Cond Plus", "Params.Model Conductivity", "Params.Model Susc Plus",
        "Params.Model Susceptibility", "Params.Model Ip", "Params.Model Ip Plus",
        "Params.model", ""});
    return keys;
}

bool isHexadecimalDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// "0x1F" gives "31"; anything else after the prefix, or more than 32 bits,
// gives "0". Text without the prefix is kept as it is. The digits are
// checked one by one: the number parser alone would also take a sign or
// blanks ("0x+1f", "0x 1F").
QString hexadecimalFromFile(const QString& text)
{
    if (!text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return text;
    const QStringView digits = QStringView(text).mid(2);
    bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), isHexadecimalDigit);
    const qulonglong number = ok ? digits.toULongLong(&ok, 16) : 0;
    return QString::number(ok && number <= 0xFFFFFFFFull ? number : 0);
}

QString hexadecimalToFile(const QString& text)
{
    bool ok = false;
    const qulonglong number = text.toULongLong(&ok, 10);
    return QString::number(ok && number <= 0xFFFFFFFFull ? number : 0, 16);
}

// Either decimal separator is taken, whatever the locale: files come from
// systems set up either way.
QString scaledFromFile(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return QString::number(text.toDouble() / 100, 'g', 6);
}

QString scaledToFile(const QString& text)
{
    // The product is formed in double precision: in single precision a large
    // value would be written as "inf" and come back as that.
    return QString::number(text.toDouble() * 100, 'g', 6);
}

}  // namespace

SimpleParamsSerializer::KeyClass SimpleParamsSerializer::keyClass(const QString& key)
{
    const QString lower = key.toLower();
    if (scaledKeys().contains(lower))
        return KeyClass::Scaled;
    if (hexadecimalKeys().contains(lower))
        return KeyClass::Hexadecimal;
    if (lower == QLatin1String("params.manual_mode_passphrase"))
        return KeyClass::Verbatim;
    if (neverWrittenKeys().contains(lower))
        return KeyClass::NeverWritten;
    return KeyClass::Plain;
}

SimpleParamsSerializer::SimpleParamsSerializer(const QString& fileName)
{
    readText(readFile(fileName));
}

std::tr1::shared_ptr<SimpleParamsSerializer> SimpleParamsSerializer::create(const QString& fileName)
{
    if (fileName.isEmpty())
        return std::tr1::shared_ptr<SimpleParamsSerializer>(new SimpleParamsSerializer);
    return std::tr1::shared_ptr<SimpleParamsSerializer>(new SimpleParamsSerializer(fileName));
}

void SimpleParamsSerializer::readText(const QByteArray& text)
{
    for (const Line& line : parameterLines(text)) {
        QString key = line.key;
        if (!key.contains(QLatin1String("params"), Qt::CaseInsensitive))
            key.prepend(QLatin1String("Params."));

        // Plain values are kept exactly as read: replacing the decimal point
        // by the locale's separator would also change addresses and version
        // texts ("1.2.3" into "1,2,3").
        QString value = line.value;
        switch (keyClass(key)) {
        case KeyClass::Scaled:
            value = scaledFromFile(line.value);
            break;
        case KeyClass::Hexadecimal:
            value = hexadecimalFromFile(line.value);
            break;
        case KeyClass::Verbatim:
            // A passphrase may begin or end with blanks: only the one after
            // " = " belongs to the file's layout.
            value = line.rawValue.startsWith(QLatin1Char(' ')) ? line.rawValue.mid(1) : line.rawValue;
            break;
        case KeyClass::Plain:
        case KeyClass::NeverWritten:
            break;
        }
        values.insert(key, value);
    }
}

QByteArray SimpleParamsSerializer::toText(QStringList* unreadable) const
{
    QString text;
    for (const QString& key : sortedKeys()) {
        const QString& value = values[key];
        QString line;
        switch (keyClass(key)) {
        case KeyClass::NeverWritten:
            continue;
        case KeyClass::Scaled:
            line = QLatin1String(" = ") + scaledToFile(value);
            break;
        case KeyClass::Hexadecimal:
            line = QLatin1String(" = 0x") + hexadecimalToFile(value);
            break;
        case KeyClass::Verbatim:
        case KeyClass::Plain:
            line = QLatin1String(" = ") + value;
            break;
        }
        line = oneLine(key) + oneLine(line);
        if (unreadable && line.count(QLatin1Char('=')) != 1)
            unreadable->append(key);
        text += line + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool SimpleParamsSerializer::save(const QString& fileName)
{
    // Reading skips a line with a second "=", so such a value would be gone
    // from the file without a word: the save fails before anything is
    // written. The keys are named, the values not (one may be the
    // passphrase).
    QStringList unreadable;
    const QByteArray text = toText(&unreadable);
    if (!unreadable.isEmpty()) {
        saveError = QStringLiteral("A parameter file cannot hold \"=\" in a key or value: %1.")
                        .arg(unreadable.join(QLatin1String(", ")));
        return false;
    }
    saveError.clear();
    return writeFile(fileName, text);
}

QString SimpleParamsSerializer::errorString() const
{
    return saveError;
}
