#pragma once

// The M26 family's file traffic, away from the GUI thread: created by
// M26Protocol::bind, moved to the device object's worker thread and reached
// only through queued signals. It has no timer: it reads when asked. Every
// device access holds the protocol's mutex, so it never interleaves with a
// transfer of the GUI thread on the same device; it only emits (queued), so
// it never waits for the GUI thread. Deleted when its protocol unbinds.

#include <QObject>

#include <cstdint>
#include <tr1/memory>

#include "device/Spectrum.h"
#include "protocols/M26Protocol.h"

namespace detail {

class M26AsyncHandler : public QObject
{
    Q_OBJECT

public:
    // Reads the device's status once (under the mutex) as the cache the
    // counters are compared with; on failure the cache stays zero.
    M26AsyncHandler(int handle, family::ProtocolMutex mutex);
    ~M26AsyncHandler() override;

signals:
    void spectrumSecLin(std::tr1::shared_ptr<Spectrum> spectrum);
    void spectrumSecRaw(std::tr1::shared_ptr<Spectrum> spectrum);
    void spectrumStab(std::tr1::shared_ptr<Spectrum> spectrum);
    void statusChanged(const M26_status& status);
    void stabEntryAdded(const M26_stab_log_entry& status);
    void stabLogEntry(const M26_stab_log_entry& status);

public slots:
    // Reads the status file; by its counters the three spectra, the newest
    // log entry and the status itself are emitted. A failed status read
    // emits nothing.
    void readStatus();
    // Answers with one log entry (zeroed but for its first word when the
    // read failed), unless the log's information says it is not readable.
    void stabLogRead(uint32_t index, uint32_t base);

private:
    // The spectrum file of flags 1, 2 or 4; null when it could not be read.
    std::tr1::shared_ptr<Spectrum> readSpectrum(int flags);
    void readNewestLogEntry(quint32 logCounter);

    const int handle_;
    M26_status cache_;
    family::ProtocolMutex mutex_;
};

} // namespace detail
