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

namespace {

// Reads the file from position on into buffer (which stands for the bytes
// from that position), one whole-piece request after another until position
// reaches end or a piece of 0 bytes comes. Pieces land in a buffer of their
// own: the caller's holds only the bytes up to end, not the tail of a last
// whole piece. position ends after the last piece (past end when that piece
// held more). False when a request failed.
bool readPieces(int handle, const QByteArray& name, char* buffer, qint64 end, qint64& position)
{
    char piece[detail::kM21ReadPiece];
    const qint64 start = position;
    while (position < end) {
        int count = 0;
        if (!family::call<&m21_read_file>(handle, name.constData(), piece, int(position),
                                          detail::kM21ReadPiece, &count))
            return false;
        count = qBound(0, count, detail::kM21ReadPiece);
        if (count == 0)
            break;
        std::memcpy(buffer + (position - start), piece, size_t(qMin<qint64>(count, end - position)));
        position += count;
    }
    return true;
}

} // namespace

bool M21Protocol::readFile(const QString& path, char* buffer, int offset, int length, int* received)
{
    const qint64 end = qint64(offset) + qMax(length, 0);
    qint64 position = offset;
    const bool ok = readPieces(handle_, path.toUtf8(), buffer, end, position);
    if (received)
        *received = int(qMin(position, end) - offset);
    return ok;
}

bool M21Protocol::readMeasurement(int record, char* buffer)
{
    // A file longer than a record still counts in full (so it is not taken
    // for one), but only the record's bytes reach the buffer.
    qint64 position = 0;
    return readPieces(handle_, devicePath(0, record).toUtf8(), buffer, kMeasurementSize, position)
           && position == kMeasurementSize;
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
