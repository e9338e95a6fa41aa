// The default slave parameters as a labelled report: one line per parameter
// of the "SlaveParams.defaults." group, the value behind a label of fixed
// width. Reads plain "key = value" files without any conversion.
#pragma once

#include "ParamsSerializer.h"

#include <tr1/memory>

class SlaveParamsSerializer : public HashParamsSerializer
{
public:
    SlaveParamsSerializer() = default;
    // The store read from a key-and-value file, keys and values as written;
    // a file that cannot be read gives an empty store.
    explicit SlaveParamsSerializer(const QString& fileName);

    // An empty store for an empty file name, else the store read from the file.
    static std::tr1::shared_ptr<SlaveParamsSerializer> create(const QString& fileName);

    // The report's content: the report keys the store holds, in sorted key
    // order; every value starts in column 21.
    QByteArray toText() const;
    // Writes the report in one piece; false when it could not be written.
    bool save(const QString& fileName) override;
};
