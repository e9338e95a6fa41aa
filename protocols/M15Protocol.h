#pragma once

// Protocol class of the M15 family (type id 1): 256-channel spectra.

#include <QString>
#include <QThread>
#include <QVariant>

#include <span>

#include "devlink/families/m15.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

class M15Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M15Protocol();
    ~M15Protocol() override;

    int type() const override { return DeviceType::M15; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits spectrumData for a spectrum; false for anything else.
    bool receiveData(QVariant& data) override;

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool exec1026() { return family::call<&m15_exec_1026>(handle_); }
    bool exec1101() { return family::call<&m15_exec_1101>(handle_); }
    bool read1013(void* record) { return family::call<&m15_read_1013>(handle_, record); }
    bool read1113(int16_t* a, int16_t* b, int16_t* c, int16_t* d)
    {
        return family::call<&m15_read_1113>(handle_, a, b, c, d);
    }
    bool read1115(float* value) { return family::call<&m15_read_1115>(handle_, value); }
    bool read1116(void* buffer) { return family::call<&m15_read_1116>(handle_, buffer); }
    bool read1117(void* buffer) { return family::call<&m15_read_1117>(handle_, buffer); }
    bool read1118(void* buffer) { return family::call<&m15_read_1118>(handle_, buffer); }
    bool readIdent(void* buffer) { return family::call<&m15_read_ident>(handle_, buffer); }
    bool write1022(const void* record) { return family::call<&m15_write_1022>(handle_, record); }
    bool write1106(int value) { return family::call<&m15_write_1106>(handle_, value); }
    bool write1107(int value) { return family::call<&m15_write_1107>(handle_, value); }
    bool write1108(int value) { return family::call<&m15_write_1108>(handle_, value); }
    bool write1110(int value) { return family::call<&m15_write_1110>(handle_, value); }
    // The device takes a 16-bit value and an 8-bit flag.
    bool write1019(quint16 value, quint8 flag)
    {
        return family::call<&m15_write_1019>(handle_, int(value), int(flag));
    }
    // No device traffic: the gain code moved by the ratio of the two peaks.
    bool computeGainCorrection(float measured, float b, float target, float d, int e, int* code,
                               int* changed)
    {
        return m15_compute_gain_correction(handle_, measured, b, target, d, e, code, changed) == 0;
    }
    // The 8-byte reply of 1001 as text up to its first zero byte; empty when
    // the command failed.
    QString read1001();

signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
};
