#pragma once

// Protocol class of the M26 family (type id 9), an M23 file-transfer device
// whose status, spectra and stabilisation log are device files. The status
// notification (9405 with the status file's size) becomes a request to the
// background poller (detail::M26AsyncHandler) on the device object's worker
// thread, which reads the files and whose results this object relays on the
// GUI thread.

#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>

#include <cstdint>
#include <tr1/memory>

#include "devlink/families/m26.h"
#include "device/Spectrum.h"
#include "protocols/BackgroundPoller.h"
#include "protocols/M23Protocol.h"

// The device file "run/status". A counter above the poller's cached one
// makes it report the status, read the spectra or the newest log entry.
struct M26_status : RecordBlock<88> {
    quint32 status_counter() const { return get<quint32, 0>(); }
    quint32 spectrum_counter() const { return get<quint32, 20>(); }
    quint32 stab_log_counter() const { return get<quint32, 24>(); }
    void set_status_counter(quint32 v) { set<quint32, 0>(v); }
    void set_spectrum_counter(quint32 v) { set<quint32, 20>(v); }
    void set_stab_log_counter(quint32 v) { set<quint32, 24>(v); }
};
SONDREX_RECORD_SIZE(M26_status, 88);

// One record of the device file "log/stab/rec" (its first 2136 bytes; the
// rest stays zero). The first word is the entry's check sum.
struct M26_stab_log_entry : RecordBlock<4184> {
    static constexpr int recordSize = 2136;
    quint32 first_word() const { return get<quint32, 0>(); }
};
SONDREX_RECORD_SIZE(M26_stab_log_entry, 4184);

Q_DECLARE_METATYPE(M26_status)
Q_DECLARE_METATYPE(M26_stab_log_entry)

namespace detail {
class M26AsyncHandler;
}

class M26Protocol : public M23Protocol
{
    Q_OBJECT

public:
    // Status values of the notification.
    static constexpr qint32 kStatusClosed = 0;
    static constexpr qint32 kStatusChanged = 88; // the size of the status file

    // Unbound; registers the payload types under the names the signals use.
    M26Protocol();
    // Deletes a poller that is still there (the poller member does).
    ~M26Protocol() override;

    int type() const override { return DeviceType::M26; }
    // M23's bind; with a worker thread also a new poller, moved there and
    // connected (queued) both ways.
    void bind(int handle, QThread* workerThread) override;
    // Disconnects and deletes the poller, so a reconnect never leaves an old
    // one answering beside the new one.
    void unbind() override;

    static QString modelName() { return QStringLiteral("PL-43"); }

    // Asks the poller for one log entry (it arrives as stabLogEntry); false
    // when there is no poller.
    bool requestStabLogEntry(uint32_t index, uint32_t base) const;

    // --- File commands, each under the mutex for the whole transfer.
    bool getStatus(M26_status* status) { return lockedCall<&m26_read_status>(status); }
    bool readStatusFile(M26_status* status) const { return lockedCall<&m26_read_status>(status); }
    bool readStabLogInfo(quint32* a, quint32* b, quint32* c, quint32* d) const;
    bool readStabLogEntry(int index, int base, void* record) const
    {
        return lockedCall<&m26_read_stab_log_entry>(index, base, record);
    }
    bool readMcaParams(void* params) const { return lockedCall<&m26_read_mca_params>(params); }
    bool writeMcaParams(const void* params) const { return lockedCall<&m26_write_mca_params>(params); }
    bool readParams(void* params) const { return lockedCall<&m26_read_params>(params); }
    bool writeParams(const void* params) const { return lockedCall<&m26_write_params>(params); }
    bool readRunStab(void* value) const { return lockedCall<&m26_read_run_stab>(value); }
    bool writeRunStab(int value) const { return lockedCall<&m26_write_run_stab>(value); }
    bool clearStabLog() const { return lockedCall<&m26_clear_stab_log>(); }

    // No lock, no device traffic.
    bool computeGainCorrection(float a, float b, float c, float d, float exponent,
                               quint16* coarseCode, qint16* offset, qint16* fineGain,
                               int* changed) const
    {
        return m26_compute_gain_correction(a, b, c, d, exponent, coarseCode, offset, fineGain,
                                           changed) == 0;
    }

    // The file of a spectrum or status read, by the lowest matching bit:
    // 1 "run/spec/sec512", 2 "run/spec/sec1024", 4 "run/spec/stab512",
    // 8 "run/status"; empty otherwise.
    static QString spectrumFilePath(int flags);
    // The byte sum of the whole entry (signed bytes) differs from its first
    // word.
    static bool stabLogEntrySumDiffers(const M26_stab_log_entry& entry);

signals:
    void spectrumSecLin(std::tr1::shared_ptr<Spectrum> spectrum);
    void spectrumSecRaw(std::tr1::shared_ptr<Spectrum> spectrum);
    void spectrumStab(std::tr1::shared_ptr<Spectrum> spectrum);
    void statusChanged(const M26_status& status);
    void stabEntryAdded(const M26_stab_log_entry& status);
    void stabLogEntry(const M26_stab_log_entry& status);
    // Requests to the poller.
    void readStatus();
    void stabLogEntryRead(uint32_t index, uint32_t base) const;

public slots:
    // A notification of status 0 closes the connection; 88 asks the poller
    // to read the status; true for any notification, false for anything else.
    bool receiveData(QVariant& data) override;

private:
    template <auto Command, class... Args>
    bool lockedCall(Args&&... args) const
    {
        return family::callLocked<Command>(*mutex, handle_, std::forward<Args>(args)...);
    }

    family::BackgroundPoller<detail::M26AsyncHandler> handler;
};
