#pragma once

// Protocol class of the M21 family (type id 10): live measurement records.
// M20 uses the same message id with a shorter record; which record a 9302
// becomes is decided by the class whose handler the connection registered.

#include <QString>
#include <QThread>
#include <QVariant>

#include <span>

#include "devlink/families/m17.h"
#include "devlink/families/m21.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Live measurement (message 9302), delivered whole.
struct M21_live_meas_data : RecordBlock<16> {};
SONDREX_RECORD_SIZE(M21_live_meas_data, 16);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M21_live_meas_data>)

class M21Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M21Protocol();
    ~M21Protocol() override;

    int type() const override { return DeviceType::M21; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits spectrumData for an M21 live measurement; false for anything
    // else (an M20 record of the same message id included).
    bool receiveData(QVariant& data) override;

    // Size of a measurement record file (meas/meas%1.dat).
    static constexpr int kMeasurementSize = 4063;

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool query8204(int value, void* reply) { return family::call<&m21_query_8204>(handle_, value, reply); }
    bool read8008(uint32_t* value) { return family::call<&m17_read_8008>(handle_, value); }
    bool read8024(void* buffer) { return family::call<&m21_read_8024>(handle_, buffer); }
    bool read8212(void* buffer) { return family::call<&m21_read_8212>(handle_, buffer); }
    bool read8213(void* buffer) { return family::call<&m21_read_8213>(handle_, buffer); }
    bool read8304(void* buffer) { return family::call<&m21_read_8304>(handle_, buffer); }
    bool readParams(void* buffer) { return family::call<&m21_read_params>(handle_, buffer); }
    bool readStatus(void* buffer) { return family::call<&m21_read_status>(handle_, buffer); }
    bool write8022(int value) { return family::call<&m21_write_8022>(handle_, value); }
    bool write8023(int value) { return family::call<&m21_write_8023>(handle_, value); }
    bool write8105(uint32_t value) { return family::call<&m17_write_8105>(handle_, value); }
    bool write8301(const void* record) { return family::call<&m21_write_8301>(handle_, record); }
    bool write8305(int value) { return family::call<&m21_write_8305>(handle_, value); }
    bool writeParams(const void* record) { return family::call<&m21_write_params>(handle_, record); }
    // text must hold 2044 bytes.
    bool read8016(int* count, char* text) { return family::call<&m21_read_8016>(handle_, count, text, 2044); }
    bool write8206() { return family::call<&m21_write_8206>(handle_, 255); }
    bool fileSize(const QString& path, int* size);
    // A path longer than the device's 32-byte name field is refused (false,
    // nothing sent) rather than written under a cut name.
    bool writeFile(const QString& path, int offset, const void* data, int length);
    // Reads length bytes at offset of the file into buffer, one 450-byte
    // request after another (the device's request size, also for the last
    // piece), copying into buffer only what was asked: buffer needs length
    // bytes. received (may be null) counts the bytes copied. False when a
    // request failed; a piece of 0 bytes ends the read.
    bool readFile(const QString& path, char* buffer, int offset, int length, int* received);
    // Reads the whole measurement record (kMeasurementSize bytes into
    // buffer); false unless the file holds exactly that many.
    bool readMeasurement(int record, char* buffer);
    // Sends the empty write of offset field 4 for the record's three files;
    // true when at least one was accepted.
    bool writeRecordFiles(int record);
    // A record's file: kind 0 the measurement (record -1: meas/last.dat),
    // 1 its voice note, 2 and 3 its auxiliary file; empty for other kinds.
    static QString devicePath(int kind, int record);

signals:
    void spectrumData(std::tr1::shared_ptr<M21_live_meas_data> spectrum);
};
