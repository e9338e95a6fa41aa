#pragma once

// Protocol class of the M20 family (type id 5): live measurement records.

#include <QString>
#include <QThread>
#include <QVariant>

#include <span>

#include "devlink/families/m20.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Live measurement (message 9302), delivered whole.
struct M20_live_meas_data : RecordBlock<12> {};
SONDREX_RECORD_SIZE(M20_live_meas_data, 12);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M20_live_meas_data>)

class M20Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M20Protocol();
    ~M20Protocol() override;

    int type() const override { return DeviceType::M20; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits spectrumData for an M20 live measurement; false for anything
    // else (an M21 record of the same message id included).
    bool receiveData(QVariant& data) override;

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool query8204(int value, void* reply) { return family::call<&m20_query_8204>(handle_, value, reply); }
    bool query8207(int value, void* reply) { return family::call<&m20_query_8207>(handle_, value, reply); }
    bool query8208(int a1, void* data, int a2, int a3, int* length)
    {
        return family::call<&m20_query_8208>(handle_, a1, data, a2, a3, length);
    }
    bool read8008(void* buffer) { return family::call<&m20_read_8008>(handle_, buffer); }
    bool read8024(void* buffer) { return family::call<&m20_read_8024>(handle_, buffer); }
    bool read8212(void* buffer) { return family::call<&m20_read_8212>(handle_, buffer); }
    bool readParams(void* buffer) { return family::call<&m20_read_params>(handle_, buffer); }
    bool readStatus(void* buffer) { return family::call<&m20_read_status>(handle_, buffer); }
    bool write8022(int value) { return family::call<&m20_write_8022>(handle_, value); }
    bool write8023(int value) { return family::call<&m20_write_8023>(handle_, value); }
    bool write8105(int value) { return family::call<&m20_write_8105>(handle_, value); }
    bool write8301(const void* record) { return family::call<&m20_write_8301>(handle_, record); }
    bool writeParams(const void* record) { return family::call<&m20_write_params>(handle_, record); }
    // text must hold 2044 bytes.
    bool read8016(int* count, char* text) { return family::call<&m20_read_8016>(handle_, count, text, 2044); }
    bool query8205(int value, void* reply) { return family::call<&m20_query_8205>(handle_, value, 0, reply); }
    bool write8206() { return family::call<&m20_write_8206>(handle_, 255); }
    bool write8209(int value) { return family::call<&m20_write_8209>(handle_, value, 1); }
    // One request of length bytes at offset of the device file path.
    bool readFile(const QString& path, void* buffer, int offset, int length, int* received);
    // A path longer than the device's 32-byte name field is refused (false,
    // nothing sent) rather than written under a cut name.
    bool writeFile(const QString& path, int offset, const void* data, int length);

signals:
    void spectrumData(std::tr1::shared_ptr<M20_live_meas_data> spectrum);
};
