#include "protocols/M26AsyncHandler.h"

#include <QByteArray>
#include <QString>

#include <mutex>

#include "devlink/devfile.h"
#include "devlink/families/m26.h"

namespace detail {

namespace {

// Spectrum file reads: at most 1024 bytes a chunk, 1000 ms a transaction.
constexpr int kSpectrumChunk = 1024;
constexpr int kSpectrumTimeoutMs = 1000;
constexpr int kSpectrumHeader = 32;

// The buffer a spectrum file is read into: room for 512 16-bit channels in
// "run/spec/sec512", for 1024 in the other two.
int spectrumCapacity(int flags)
{
    return (flags == 2 || flags == 4) ? kSpectrumHeader + 2048 : kSpectrumHeader + 1024;
}

using Lock = std::lock_guard<QRecursiveMutex>;

} // namespace

M26AsyncHandler::M26AsyncHandler(int handle, family::ProtocolMutex mutex)
    : QObject(nullptr), handle_(handle), mutex_(std::move(mutex))
{
    Lock lock(*mutex_);
    if (m26_read_status(handle_, cache_.bytes, family::kWait) != 0)
        cache_ = M26_status();
}

M26AsyncHandler::~M26AsyncHandler() = default;

void M26AsyncHandler::readStatus()
{
    M26_status fresh;
    {
        Lock lock(*mutex_);
        if (m26_read_status(handle_, fresh.bytes, family::kWait) != 0)
            return;
    }
    if (fresh.spectrum_counter() > cache_.spectrum_counter()) {
        if (auto s = readSpectrum(1))
            emit spectrumSecLin(s);
        if (auto s = readSpectrum(2))
            emit spectrumSecRaw(s);
        if (auto s = readSpectrum(4))
            emit spectrumStab(s);
    }
    if (fresh.stab_log_counter() > cache_.stab_log_counter())
        readNewestLogEntry(fresh.stab_log_counter());
    // Only a new status replaces the cache, its other counters included, so
    // spectra announced without a status change are read again next time.
    if (fresh.status_counter() > cache_.status_counter()) {
        emit statusChanged(fresh);
        cache_ = fresh;
    }
}

void M26AsyncHandler::readNewestLogEntry(quint32 logCounter)
{
    Lock lock(*mutex_);
    int readable = 0, ringLast = 0, second = 0, fourth = 0;
    // Without the log's information the entry's place is unknown: nothing is
    // read rather than an entry computed from zeros.
    if (m26_read_stab_log_info(handle_, &readable, &ringLast, &second, &fourth, family::kWait) != 0)
        return;
    // The log is a ring of (ringLast + 1) entries; all 32 bits set make a ring
    // of 2^32, which leaves the index as it is.
    const quint64 ring = quint64(quint32(ringLast)) + 1;
    const quint32 base = quint32(quint64(logCounter - 1) % ring);
    M26_stab_log_entry entry;
    if (m26_read_stab_log_entry(handle_, 0, int(base), entry.bytes, family::kWait) == 0)
        emit stabEntryAdded(entry);
}

void M26AsyncHandler::stabLogRead(uint32_t index, uint32_t base)
{
    Lock lock(*mutex_);
    int readable = 0, ringLast = 0, second = 0, fourth = 0;
    (void)m26_read_stab_log_info(handle_, &readable, &ringLast, &second, &fourth, family::kWait);
    if (readable != 0)
        return;
    M26_stab_log_entry entry;
    if (m26_read_stab_log_entry(handle_, int(index), int(base), entry.bytes, family::kWait) != 0) {
        // Receivers recognise a failed read by the zeros after the first word.
        const quint32 first = entry.first_word();
        entry = M26_stab_log_entry();
        wire::writeLE<quint32>(entry.bytes, first);
    }
    emit stabLogEntry(entry);
}

std::tr1::shared_ptr<Spectrum> M26AsyncHandler::readSpectrum(int flags)
{
    const QString name = M26Protocol::spectrumFilePath(flags);
    if (name.isEmpty())
        return {};
    const QByteArray path = name.toUtf8();
    const int capacity = spectrumCapacity(flags);
    QByteArray buffer(capacity, '\0');
    {
        Lock lock(*mutex_);
        if (devfile_read(handle_, path.constData(), buffer.data(), capacity, 0, 0, kSpectrumChunk,
                         nullptr, kSpectrumTimeoutMs, family::kWait) != 0)
            return {};
    }
    const auto* b = reinterpret_cast<const unsigned char*>(buffer.constData());
    const quint32 total = wire::readLE<quint32>(b + 0);
    const quint32 pileup = wire::readLE<quint32>(b + 4);
    const quint32 live = wire::readLE<quint32>(b + 8);
    const quint32 clock = wire::readLE<quint32>(b + 12);
    const quint32 sequence = wire::readLE<quint32>(b + 16);
    const int width = wire::readLE<quint16>(b + 26) == 2 ? 2 : 4;
    const int announced = wire::readLE<quint16>(b + 24);
    const float fwhm = float(wire::readLE<quint16>(b + 28));
    // A header that announces more channels than the buffer holds yields
    // what the buffer holds.
    const int count = qMin(announced, (capacity - kSpectrumHeader) / width);
    DataType channels(count);
    for (int i = 0; i < count; ++i) {
        const unsigned char* at = b + kSpectrumHeader + size_t(i) * size_t(width);
        channels[i] = width == 2 ? wire::readLE<quint16>(at) : wire::readLE<quint32>(at);
    }
    const QString type = flags == 4 ? QStringLiteral("Stabilization") : QStringLiteral("Second");
    return std::tr1::shared_ptr<Spectrum>(
        new M26Spectrum(channels, live, clock, total, sequence, fwhm, pileup, type));
}

} // namespace detail
