#pragma once

// Protocol class of the M38 family (type id 16): a 1024-channel and a 256-channel
// spectrum in one message.

#include <QThread>

#include <span>

#include "devlink/families/m38.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

class M38Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M38Protocol();
    ~M38Protocol() override;

    int type() const override { return DeviceType::M38; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Live spectra of type 1: 1024 channels to spectrumData, 256 to
    // spectrumData256. Any other spectrum is swallowed (true, no signal).
    bool receiveData(QVariant& data) override;

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool exec8012() { return family::call<&m38_exec_8012>(handle_); }
    bool read8013(void* buffer) { return family::call<&m38_read_8013>(handle_, buffer); }
    bool read8015(void* buffer) { return family::call<&m38_read_8015>(handle_, buffer); }
    bool readParams(void* buffer) { return family::call<&m38_read_params>(handle_, buffer); }
    bool readStatus(void* buffer) { return family::call<&m38_read_status>(handle_, buffer); }
    bool write8011(int value) { return family::call<&m38_write_8011>(handle_, value); }
    bool write8014(float value) { return family::call<&m38_write_8014>(handle_, value); }
    bool write8016(float value) { return family::call<&m38_write_8016>(handle_, value); }
    bool writeParams(const void* record) { return family::call<&m38_write_params>(handle_, record); }
    // No device traffic. False, changing nothing, when a or b is 0 or the
    // input is otherwise degenerate.
    bool computeGainCorrection(float a, float b, float c, float* coarseGain, float* fineGain,
                               int* changed);

signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void spectrumData256(std::tr1::shared_ptr<Spectrum> spectrum);
};
