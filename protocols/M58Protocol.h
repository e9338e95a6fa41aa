#pragma once

// Protocol class of the M58 family (type id 20): status, spectra and identification.

#include <QThread>

#include <span>

#include "devlink/families/m58.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Device status (message 10001 and the reply of 8203), delivered whole.
struct M58_status : RecordBlock<1132> {};
SONDREX_RECORD_SIZE(M58_status, 1132);

// The set of spectra (message 10005), delivered whole.
struct M58_spectra : RecordBlock<18960> {};
SONDREX_RECORD_SIZE(M58_spectra, 18960);

// One spectrum (message 10002), delivered whole.
struct M58_spectrum : RecordBlock<3792> {};
SONDREX_RECORD_SIZE(M58_spectrum, 3792);

// Nuclide identification results (message 10009), delivered whole.
struct M58_identify_results : RecordBlock<1383> {};
SONDREX_RECORD_SIZE(M58_identify_results, 1383);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M58_status>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M58_spectra>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M58_spectrum>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M58_identify_results>)

class M58Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M58Protocol();
    ~M58Protocol() override;

    int type() const override { return DeviceType::M58; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits the signal of the record's type; false for anything else.
    bool receiveData(QVariant& data) override;

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool readStatus(M58_status* status)
    {
        return family::call<&m58_read_status>(handle_, status ? status->bytes : nullptr);
    }
    bool readParams(void* block) { return family::call<&m58_read_params>(handle_, block); }
    bool writeParams(const void* block) { return family::call<&m58_write_params>(handle_, block); }
    bool read8221(void* block) { return family::call<&m58_read_8221>(handle_, block); }
    bool read8222(void* block) { return family::call<&m58_read_8222>(handle_, block); }
    // The 12-byte record {i32 first, i32 second, u16 third, u16 fourth}.
    bool write8220(int first, int second, quint16 third, quint16 fourth);
    bool exec8230() { return family::call<&m58_exec_8230>(handle_); }
    // Downloads one data object into buffer, which holds capacity bytes:
    // opens a read, requests the object by the six arguments (the sizes the
    // device answers go to size1..size3, 0 when the open or the request
    // fails) and reads its chunks until one of length 0. False at the first
    // failed chunk (never taken for the end), at a chunk longer than its
    // reply carried, and before a chunk that would pass the capacity; the
    // chunks before stay in the buffer. bytesRead (may be null) is 0 until
    // the object is complete, then its size.
    bool readFile(int first, int selector, int third, int fourth, int fifth, int sixth, int* size1,
                  int* size2, int* size3, void* buffer, int capacity, int* bytesRead);

signals:
    void statusData(std::tr1::shared_ptr<M58_status> status);
    void spectraData(std::tr1::shared_ptr<M58_spectra> spectra);
    void spectrumData(std::tr1::shared_ptr<M58_spectrum> spectrum);
    void identifyResultsData(std::tr1::shared_ptr<M58_identify_results> identify);
};
