#pragma once

// Protocol class of the M40 family (type id 17): multi-spectrum records.

#include <QThread>

#include <span>

#include "devlink/families/m17.h"
#include "devlink/families/m40.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Sixteen-detector spectra (message 9000), delivered whole.
struct M40_spect16d : RecordBlock<7728> {};
SONDREX_RECORD_SIZE(M40_spect16d, 7728);

// Air-communication status and packet: declared on the class's signals, but
// no message of the family fills them.
struct M40_aircomm_status : RecordBlock<4> {};
struct M40_aircomm_packet : RecordBlock<4> {};

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M40_spect16d>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M40_aircomm_status>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M40_aircomm_packet>)

class M40Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M40Protocol();
    ~M40Protocol() override;

    int type() const override { return DeviceType::M40; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits spectrumData; false for anything else.
    bool receiveData(QVariant& data) override;

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool exec8012() { return family::call<&m40_exec_8012>(handle_); }
    bool query8023(int value, void* buffer, quint32* status)
    {
        return family::call<&m40_query_8023>(handle_, value, buffer, status);
    }
    bool query8024(int a1, int a2, void* buffer) { return family::call<&m40_query_8024>(handle_, a1, a2, buffer); }
    bool query8027(int value, void* buffer) { return family::call<&m40_query_8027>(handle_, value, buffer); }
    bool read8008(quint32* value) { return family::call<&m17_read_8008>(handle_, value); }
    bool read8022(void* buffer) { return family::call<&m40_read_8022>(handle_, buffer); }
    bool readParams(void* buffer) { return family::call<&m40_read_params>(handle_, buffer); }
    bool readStatus(void* buffer) { return family::call<&m40_read_status>(handle_, buffer); }
    bool write8011(int value) { return family::call<&m40_write_8011>(handle_, value); }
    bool write8017(int value) { return family::call<&m40_write_8017>(handle_, value); }
    bool write8018(int value) { return family::call<&m40_write_8018>(handle_, value); }
    bool write8025(int a1, int a2) { return family::call<&m40_write_8025>(handle_, a1, a2); }
    bool writeParams(const void* record) { return family::call<&m40_write_params>(handle_, record); }
    // The value the pointer points to; a null pointer sends nothing (false).
    bool write8105(const int* value);
    // The text's first 8 UTF-8 bytes, padded with zero bytes.
    bool write8028(const QString& text);

signals:
    void spectrumData(std::tr1::shared_ptr<M40_spect16d> spects);
    // Declared for receivers; nothing emits them.
    void aircommStatus(std::tr1::shared_ptr<M40_aircomm_status> airStatus);
    void aircommPacket(std::tr1::shared_ptr<M40_aircomm_packet> airPacket);
};
