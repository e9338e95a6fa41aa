#pragma once

// Protocol class of the M16 family (type id 2): spectra and GM/neutron totals.

#include <QString>
#include <QThread>
#include <QVariant>

#include <span>

#include "devlink/families/m16.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// GM and neutron totals (message 2031), delivered whole.
struct M16_gm_neut_total : RecordBlock<4> {};
SONDREX_RECORD_SIZE(M16_gm_neut_total, 4);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M16_gm_neut_total>)

class M16Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M16Protocol();
    ~M16Protocol() override;

    int type() const override { return DeviceType::M16; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits spectrumData or gmNeutData; false for anything else.
    bool receiveData(QVariant& data) override;

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool exec1023() { return family::call<&m16_exec_1023>(handle_); }
    bool exec1026() { return family::call<&m16_exec_1026>(handle_); }
    bool query1027(int value, const void* record, void* reply)
    {
        return family::call<&m16_query_1027>(handle_, value, record, reply);
    }
    bool read1012(void* buffer) { return family::call<&m16_read_1012>(handle_, buffer); }
    bool read1017(float* value) { return family::call<&m16_read_1017>(handle_, value); }
    bool read1055(void* buffer) { return family::call<&m16_read_1055>(handle_, buffer); }
    bool read1056(void* buffer) { return family::call<&m16_read_1056>(handle_, buffer); }
    bool readFineGain(int base, void* buffer, float* value)
    {
        return family::call<&m16_read_fine_gain>(handle_, base, buffer, value);
    }
    bool readHighVoltage(void* buffer, float* value)
    {
        return family::call<&m16_read_high_voltage>(handle_, buffer, value);
    }
    bool readOffset(int base, void* buffer, float* value)
    {
        return family::call<&m16_read_offset>(handle_, base, buffer, value);
    }
    bool readVoltages(float* v0, float* v1, float* v2)
    {
        return family::call<&m16_read_voltages>(handle_, v0, v1, v2);
    }
    bool write1004(int value) { return family::call<&m16_write_1004>(handle_, value); }
    bool write1006(int value) { return family::call<&m16_write_1006>(handle_, value); }
    bool write1011(int value) { return family::call<&m16_write_1011>(handle_, value); }
    bool write1021And1022(const void* buffer)
    {
        return family::call<&m16_write_1021_1022>(handle_, buffer);
    }
    bool write1032(int value) { return family::call<&m16_write_1032>(handle_, value); }
    // The device takes 1019 only after 1026; a refused 1026 sends no 1019.
    bool write1019(int value);
    // No device traffic; the high voltage's gain power is the family's fixed
    // exponent. False for degenerate input (nothing changed).
    bool computeGainCorrection(float a, float b, float c, float d, int e, int f, int g,
                               int* highVoltage, int* offset, quint32* fineGain, int* changed);
    // The 8-byte reply of 1001 as text up to its first zero byte; empty when
    // the command failed.
    QString readIdent();

signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void gmNeutData(std::tr1::shared_ptr<M16_gm_neut_total> gmNeut);
};
