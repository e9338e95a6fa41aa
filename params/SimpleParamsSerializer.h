// The device parameter file: UTF-8 text, one "key = value" line per
// parameter, keys in sorted order. Some keys are converted on the way in and
// out (scaled and hexadecimal values), some are never written back (values
// the device reports but does not take, such as its serial number).
#pragma once

#include "ParamsSerializer.h"

#include <tr1/memory>

class SimpleParamsSerializer : public HashParamsSerializer
{
public:
    SimpleParamsSerializer() = default;
    // The store read from the file; a file that cannot be read gives an
    // empty store.
    explicit SimpleParamsSerializer(const QString& fileName);

    // An empty store for an empty file name, else the store read from the
    // file: the parameter dialog's factory for ".txt" files.
    static std::tr1::shared_ptr<SimpleParamsSerializer> create(const QString& fileName);

    // Adds the parameters of a file's content to the store. Lines without
    // exactly one "=" carry no parameter and are skipped.
    void readText(const QByteArray& text);
    // The file's content for the store as it stands. The keys whose line
    // would not read back (an "=" in the key or the value) are added to
    // unreadable when it is given.
    QByteArray toText(QStringList* unreadable = nullptr) const;

    // Writes the file in one piece; false when it could not be written, or
    // when a key or value holds "=" (errorString names the keys), in which
    // case nothing is written.
    bool save(const QString& fileName) override;
    QString errorString() const override;

    // How a key is converted on reading and writing (letter case ignored).
    enum class KeyClass { Plain, Scaled, Hexadecimal, Verbatim, NeverWritten };
    static KeyClass keyClass(const QString& key);

private:
    QString saveError;
};
