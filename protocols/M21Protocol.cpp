#include "protocols/M21Protocol.h"

#include <cstring>

namespace detail {

constexpr FrameHandler onM21LiveMeasData = recordCallback<M21_live_meas_data, DeviceType::M21>;

const MessageHandlerRow kM21Handlers[] = {
    {9302, onM21LiveMeasData},
};

} // namespace detail

M21Protocol::M21Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M21_live_meas_data>>("std::tr1::shared_ptr<M21_live_meas_data>");
}

M21Protocol::~M21Protocol() = default;

std::span<const MessageHandlerRow> M21Protocol::messageHandlers()
{
    return detail::kM21Handlers;
}

void M21Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

namespace detail {
const family::PayloadRow<M21Protocol> kM21Payloads[] = {
    recordRow<&M21Protocol::spectrumData>(),
};
// The device answers file reads in pieces of this size; every request asks
// for a whole piece, also when fewer bytes remain.
constexpr int kM21ReadPiece = 450;
// The empty write that the device takes for a record's files.
constexpr int kM21RecordFileOffset = 4;
} // namespace detail

bool M21Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M21Protocol>(*this, data, detail::kM21Payloads);
}

bool M21Protocol::fileSize(const QString& path, int* size)
{
    const QByteArray name = path.toUtf8();
    return family::call<&m21_read_file_size>(handle_, name.constData(), size);
}

bool M21Protocol::writeFile(const QString& path, int offset, const void* data, int length)
{
    QByteArray name;
    if (!family::devicePathFits(path, family::kPathHeaderNameField, name))
        return false;
    return family::call<&m21_write_file>(handle_, name.constData(), offset, data, length);
}

bool M21Protocol::readFile(const QString& path, char* buffer, int offset, int length, int* received)
{
    if (received)
        *received = 0;
    const QByteArray name = path.toUtf8();
    // Pieces land in a buffer of their own: the caller's holds only what it
    // asked for, not the tail of a last whole piece.
    char piece[detail::kM21ReadPiece];
    const qint64 end = qint64(offset) + qMax(length, 0);
    qint64 position = offset;
    qint64 written = 0;
    while (position < end) {
        int count = 0;
        if (!family::call<&m21_read_file>(handle_, name.constData(), piece, int(position),
                                          detail::kM21ReadPiece, &count))
            return false;
        count = qBound(0, count, detail::kM21ReadPiece);
        if (count == 0)
            break;
        const qint64 take = qMin<qint64>(count, end - position);
        std::memcpy(buffer + written, piece, size_t(take));
        written += take;
        if (received)
            *received += int(take);
        position += count;
    }
    return true;
}

bool M21Protocol::readMeasurement(int record, char* buffer)
{
    const QByteArray name = devicePath(0, record).toUtf8();
    char piece[detail::kM21ReadPiece];
    int total = 0;
    while (total < kMeasurementSize) {
        int count = 0;
        if (!family::call<&m21_read_file>(handle_, name.constData(), piece, total,
                                          detail::kM21ReadPiece, &count))
            break;
        count = qBound(0, count, detail::kM21ReadPiece);
        if (count == 0)
            break;
        // A file longer than a record still counts in full (so it is not
        // taken for one), but only the record's bytes reach the buffer.
        std::memcpy(buffer + total, piece, size_t(qMin(count, kMeasurementSize - total)));
        total += count;
    }
    return total == kMeasurementSize;
}

bool M21Protocol::writeRecordFiles(int record)
{
    bool any = false;
    for (int kind = 0; kind < 3; ++kind)
        any = writeFile(devicePath(kind, record), detail::kM21RecordFileOffset, nullptr, 0) || any;
    return any;
}

QString M21Protocol::devicePath(int kind, int record)
{
    const QString number = QStringLiteral("%1").arg(record, 4, 10, QLatin1Char('0'));
    switch (kind) {
    case 0:
        return record == -1 ? QStringLiteral("meas/last.dat")
                            : QStringLiteral("meas/meas%1.dat").arg(number);
    case 1:
        return QStringLiteral("notes/rec%1.wav").arg(number);
    case 2:
    case 3:
        return QStringLiteral("aux/aux%1.dat").arg(number);
    default:
        return QString();
    }
}
