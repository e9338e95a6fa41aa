/*
 * Reads a key-and-value file into the store unchanged and writes back only a report. The
 * constructor takes every line that parameterLines finds in the file's content. toText walks the
 * store's keys in sorted order and emits a line only for keys listed in kReport, so any other key
 * read from a file stays in the store but is never written. save writes that report through
 * writeFile.
 */
#include "SlaveParamsSerializer.h"

namespace {

struct ReportLine
{
    const char* key;
    const char* label;  // 19 characters
};

constexpr ReportLine kReport[] = {
    {"SlaveParams.defaults.Flags", "Flags:             "},
    {"SlaveParams.defaults.Oscillator", "Oscillator:        "},
    {"SlaveParams.defaults.LLDiscr", "LL Discriminator:  "},
    {"SlaveParams.defaults.PotHV", "HV potentiometer:  "},
    {"SlaveParams.defaults.OffsetADC0", "OffsetADC0:        "},
    {"SlaveParams.defaults.GainADC0", "GainADC0:          "},
    {"SlaveParams.defaults.nch", "Number of channels:"},
    {"SlaveParams.defaults.ppCs137", "Peak Pos. 662 keV: "},
    {"SlaveParams.defaults.fwhmCs137", "FWHM:              "},
    {"SlaveParams.defaults.calOffsetADC0", "Calib.OffsetADC0:  "},
    {"SlaveParams.defaults.calGainADC0", "Calib. GainADC0:   "},
};

// A linear, case-sensitive search of kReport; null means the key has no report line, and toText
// then leaves it out.
const char* reportLabel(const QString& key)
{
    for (const ReportLine& line : kReport) {
        if (key == QLatin1String(line.key))
            return line.label;
    }
    return nullptr;
}

}  // namespace

SlaveParamsSerializer::SlaveParamsSerializer(const QString& fileName)
{
    for (const Line& line : parameterLines(readFile(fileName)))
        values.insert(line.key, line.value);
}

std::tr1::shared_ptr<SlaveParamsSerializer> SlaveParamsSerializer::create(const QString& fileName)
{
    if (fileName.isEmpty())
        return std::tr1::shared_ptr<SlaveParamsSerializer>(new SlaveParamsSerializer);
    return std::tr1::shared_ptr<SlaveParamsSerializer>(new SlaveParamsSerializer(fileName));
}

QByteArray SlaveParamsSerializer::toText() const
{
    QString text;
    for (const QString& key : sortedKeys()) {
        if (const char* label = reportLabel(key))
            text += QLatin1String(label) + QLatin1Char(' ') + oneLine(values[key]) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool SlaveParamsSerializer::save(const QString& fileName)
{
    return writeFile(fileName, toText());
}
