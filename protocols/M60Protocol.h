#pragma once

// Protocol class of the M60 family (type id 26): spectra and the status of its units.

#include <QThread>

#include <span>

#include <QString>

#include "devlink/families/m60.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Status of the DSP unit (message 9012 and the reply of 8401), delivered whole.
struct M60_status_dsp : RecordBlock<232> {};
SONDREX_RECORD_SIZE(M60_status_dsp, 232);

// Main-board status (message 9013 and the reply of 8301 to unit 2), delivered whole.
struct M60_status_mb : RecordBlock<84> {};
SONDREX_RECORD_SIZE(M60_status_mb, 84);

// Spectra of one event (message 9010), delivered whole.
struct M60_spect_event : RecordBlock<9116> {};
SONDREX_RECORD_SIZE(M60_spect_event, 9116);

// Stepper-motor status (message 9014 and the reply of 8420 to unit 2), delivered whole.
struct M60_status_steppers : RecordBlock<104> {};
SONDREX_RECORD_SIZE(M60_status_steppers, 104);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M60_status_dsp>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M60_status_mb>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M60_spect_event>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M60_status_steppers>)

class M60Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M60Protocol();
    ~M60Protocol() override;

    int type() const override { return DeviceType::M60; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits the signal of the record's type; false for anything else.
    bool receiveData(QVariant& data) override;

    // The main board and its stepper motors: unit 2 whatever the caller does.
    static constexpr int kMainBoard = 2;

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool readMbParams(void* block) { return family::call<&m60_read_mb_params>(handle_, block); }
    bool writeMbParams(const void* block) { return family::call<&m60_write_mb_params>(handle_, block); }
    bool readMbStatus(M60_status_mb* status)
    {
        return family::call<&m60_read_mb_status>(handle_, status ? status->bytes : nullptr);
    }
    bool readSteppersStatus(M60_status_steppers* status)
    {
        return family::call<&m60_read_steppers_status>(handle_, status ? status->bytes : nullptr);
    }
    bool write8412(int value) { return family::call<&m60_write_8412>(handle_, kMainBoard, value); }
    bool readDspParams(int addr, void* block) { return unit<&m60_read_dsp_params>(addr, block); }
    bool writeDspParams(int addr, const void* block) { return unit<&m60_write_dsp_params>(addr, block); }
    bool readDspStatus(int addr, M60_status_dsp* status)
    {
        return unit<&m60_read_dsp_status>(addr, status ? status->bytes : nullptr);
    }
    bool read8402_20(int addr, void* block) { return unit<&m60_read_8402_20>(addr, block); }
    bool write8403_20(int addr, const void* block) { return unit<&m60_write_8403_20>(addr, block); }
    bool read8401_100(int addr, void* record) { return unit<&m60_read_8401_100>(addr, record); }
    bool read8404(int addr, void* record) { return unit<&m60_read_8404>(addr, record); }
    bool write8405(int addr, const void* record) { return unit<&m60_write_8405>(addr, record); }
    bool read8406(int addr, void* record) { return unit<&m60_read_8406>(addr, record); }
    bool write8407(int addr, const void* record) { return unit<&m60_write_8407>(addr, record); }
    bool write8417(int addr, const void* record) { return unit<&m60_write_8417>(addr, record); }
    // The second value travels multiplied by 20.
    bool write8416(int addr, int first, int second)
    {
        return unit<&m60_write_8416>(addr, first, second * 20);
    }
    // The request carries the low 32 bits of *value; the 8-byte reply lands there.
    bool query8418(int addr, float first, float second, int third, quint64* value)
    {
        return unit<&m60_query_8418>(addr, first, second, third, static_cast<void*>(value));
    }
    bool exec8504(int addr) { return unit<&m60_exec_8504>(addr); }
    bool write8507(int addr, int value) { return unit<&m60_write_8507>(addr, value); }
    // The device's count to *received, at most min(length, count, 4092) bytes to data.
    bool query8505(int addr, void* data, int value, int length, int* received)
    {
        return unit<&m60_query_8505>(addr, data, value, length, received);
    }
    bool query8506(int addr, const void* data, int value, int length, void* reply)
    {
        return unit<&m60_query_8506>(addr, data, value, length, reply);
    }
    // Texts go out as UTF-8 with their closing zero byte, at most 63 bytes
    // (the UTF-8 copy lives until the command has returned).
    bool write8501(int addr, const QString& text) { return unit<&m60_write_8501>(addr, text.toUtf8().constData()); }
    bool write8502(int addr, const QString& text) { return unit<&m60_write_8502>(addr, text.toUtf8().constData()); }
    bool write8508(int addr, const QString& text) { return unit<&m60_write_8508>(addr, text.toUtf8().constData()); }
    bool write8503(int addr, const QString& text, int value)
    {
        return unit<&m60_write_8503>(addr, text.toUtf8().constData(), value);
    }
    // *result is 0 when the command fails.
    bool query8509(int addr, const QString& text, int* result)
    {
        return unit<&m60_query_8509>(addr, text.toUtf8().constData(), result);
    }
    // 8-byte texts up to their first zero byte; empty when the command failed.
    QString read8001(int addr);
    QString readIdent(int addr);
    bool query8101(int addr, int index, void* block) const { return unit<&m60_query_8101>(addr, index, block); }
    // value is 0 when the command fails.
    bool read8100(int addr, quint32& value) const;
    bool write8102(int addr, int index, const void* data, int length) const
    {
        return unit<&m60_write_8102>(addr, index, data, length);
    }
    // Only the low 8 bits of code travel, widened to 32 bits.
    bool write8103(int addr, quint8 code, int value) const
    {
        return unit<&m60_write_8103>(addr, int(code), value);
    }
    // Sent without waiting for a reply.
    bool restart(int addr) const { return family::callAsIs<&m60_restart>(handle_, int(quint16(addr))); }

signals:
    void statusDspData(std::tr1::shared_ptr<M60_status_dsp> status);
    void statusMbData(std::tr1::shared_ptr<M60_status_mb> status);
    void spectraData(std::tr1::shared_ptr<M60_spect_event> spectra);
    void statusSteppersData(std::tr1::shared_ptr<M60_status_steppers> status);

private:
    // A command to the unit addr (a 16-bit unit address).
    template <auto Command, class... Args>
    bool unit(int addr, Args&&... args) const
    {
        return family::call<Command>(handle_, int(quint16(addr)), std::forward<Args>(args)...);
    }
};
