#pragma once

// Protocol class of the M34 spectrometer family (type id 14).
//
// Bound to an open connection it registers the family's 14 message handlers;
// on the GUI thread it turns what they post into 19 signals. Unlike M52, the
// connection-manager message 10013 is a 638-byte record, and there are no
// on-the-fly assay results and no Bluetooth-manager events. Its spectrum
// builder takes the two header floats the other way round and clears the
// last channel, where the device reports garbage.
//
// The command methods send the M34 command set on the bound connection and
// wait for the reply; each returns true exactly when the device accepted the
// command. While unbound they send on handle -1, which the link library
// refuses.

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <span>
#include <tr1/memory>

#include "device/Protocol.h"
#include "device/Spectrum.h"
#include "protocols/M34Records.h"

class M34Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M34Protocol();
    ~M34Protocol() override;

    int type() const override; // 14, bound or not
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order.
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits the signal of a tag list, of one of this family's records or of a
    // spectrum (by its type); false for any other payload.
    bool receiveData(QVariant& data) override;

    // --- Commands without arguments ---
    bool restart(); // 8021
    bool exec8210();
    bool exec8220();
    bool exec8221();
    bool exec8304();
    bool exec8305();
    bool exec8306();
    bool exec8308();
    bool exec8310();
    bool exec8313();
    bool exec8314();
    bool exec8326();
    bool exec8331();
    bool exec8333();
    bool exec8361();
    bool exec8400();
    bool exec8401();
    bool exec8431();
    bool exec8450();
    bool exec8455();
    bool exec8456();
    bool exec8470();
    bool exec8520();
    bool exec8610();

    // --- One int sent as a 4-byte u32 ---
    bool sendKey(int keyCode);  // 8041
    bool setDataMask(int mask); // 8016: the messages the device sends on its own
    bool write8031(int value);
    bool write8307(int value);
    bool write8309(int value);
    bool write8325(int value);
    bool write8332(int value);
    bool write8360(int value);
    bool write8370(int value);
    bool write8428(int value);
    bool write8460(int value);

    // --- One int as the first u32 of 8 bytes, the other four zero ---
    bool setDataRecording(int on); // 8311: 1 on, 0 off
    bool write8205(int value);
    bool write8215(int value);

    // --- Reply into the caller's buffer (of the stated size) ---
    bool getDateTime(void* buffer); // 8002, 24: six i32 y, m, d, h, min, s
    bool readParams(void* buffer);  // 8201, 708
    bool readStatus(void* buffer);  // 8203, 364 (an M34_status)
    bool read8001(void* buffer);    // 415
    bool read8015(void* buffer);    // 4
    bool read8204(void* buffer);    // 8
    bool read8319(void* buffer);    // 92
    bool read8330(void* buffer);    // 8
    bool read8421(void* buffer);    // 44
    bool read8424(void* buffer);    // 2117
    bool read8542(void* buffer);    // 4
    bool read8550(void* buffer);    // 1000
    bool read8552(void* buffer);    // 116
    bool read8553(void* buffer);    // 4
    bool read8345(void* buffer, quint32* status); // 324

    // --- The caller's record sent as the request (of the stated size) ---
    bool setDateTime(const void* record);                 // 8003, 24
    bool writeParams(const void* record);                 // 8202, 708
    bool write8481(const void* record);                   // 14444
    bool write8349(const void* record, quint32* status);  // 1012

    // --- Texts (UTF-8, cut to the field, zero-padded) ---
    bool write8011(const QString& text);                                // field of 8
    bool write8429(const QString& text);                                // 255
    bool write8432(const QString& text);                                // 255
    bool write8510(const QString& text);                                // 255
    bool query8425(const QString& text, void* buffer);                  // 255, reply 1653
    bool query8426(const QString& text, void* buffer);                  // 255, reply 1837
    bool query8346(const QString& text, void* buffer, quint32* status); // 16, reply 1012

    // --- Layouts of their own ---
    bool write8315(int a, int b);               // u32 a, u32 b
    bool write8420(int a, int b);               // u32 a, u32 b
    bool write8018(int first, int second);      // u16, u16
    bool write8312(int a, int b, int c, int d); // u32, u32, u16, u16
    bool write8546(float value);                // f32
    bool write8545(int a, int b, float c);      // u32 a, u32 b, f32 c, 28 zero bytes
    bool write8301(int flags);                  // 1 | 0x200 (bit 0) | 0x40 (bit 1)
    bool read8017(int* first, int* second);     // two u16; 0 when no reply
    bool query8321(int value, void* buffer);    // u32; reply 10
    bool query8334(int value, void* buffer);    // u32; reply 4
    bool query8480(void* buffer, int index);    // u32 index; reply 14444
    bool query8540(const void* record, void* buffer); // the 116-byte record; reply 4
    // u32 a, u32 b, 32 zero bytes; the reply comes back into the same 40
    // bytes and its u32 at byte 12 goes to out (0 when the command failed).
    bool query8554(int a, int b, int* out);
    bool write8427(const QString& text, int value);              // u16 value, text of 255
    bool write8438(const QString& text, int value);              // text of 64, u16 value
    bool write8437(const QString& first, const QString& second); // second (20), first (32)
    bool write8435(const QString& t1, const QString& t2, const QString& t3,
                   const QString& t4, const QString& t5); // 64, 16, 20, 20, 20
    bool write8436(const QString& t1, const QString& t2, const QString& t3,
                   const QString& t4, const QString& t5); // 64, 16, 64, 8, 64, 16 zero
    bool write8320(int value, const QString& text); // u32 0, i32 -1, u32 value, 12 zero, text 256
    bool write8350(const QString& name, int value, quint32* status); // u16 value, name, 4 zero
    // u16 b, sixteen zero bytes, u16 a, u16 c; the 4270-byte named spectrum
    // into out.
    bool query8353(int a, int b, int c, void* out, quint32* status);
    // The named spectrum from a spectrum message payload without its 2-byte
    // code (u32 count at 0, times at 106, channels from 124). A record of
    // more than 1024 channels is refused without sending anything.
    bool write8352(const void* spectrumRecord, const QString& name, int a, int b,
                   quint32* status);

    // Reads one stored object (kind, five arguments) into buffer, which holds
    // capacity bytes. out1..out3 (may be null) receive the three values the
    // device returns for the object, 0 when opening or selecting fails;
    // bytesRead (may be null) is left alone until the object was selected,
    // then 0 until the object is complete, then its size. False when a
    // command fails or is refused, when a chunk claims more than its reply
    // carried or than 8170 bytes, or when the object would not fit the
    // buffer; what arrived before stays in the buffer.
    bool readFile(int kind, int a1, int a2, int a3, int a4, int a5, int* out1, int* out2,
                  int* out3, void* buffer, int capacity, int* bytesRead);

    // For commands the family lacks: sends nothing, false.
    bool unsupportedCommand();

signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void assaySpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void identSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void csStabSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void accumulatedSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void bgCalibSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void keyboardData(std::tr1::shared_ptr<M34_keyboard_data> key);
    void totalData(std::tr1::shared_ptr<M34_total_data> total);
    void total20HzData(int total20Hz);
    void pulseData(std::tr1::shared_ptr<M34_pulse_data> pulseData);
    void statusData(std::tr1::shared_ptr<M34_status> statusData);
    void connmanData(std::tr1::shared_ptr<M34_connman_data> connmanData);
    void lightSensorMonoData(int monochromatic);
    void alarmData(int alarm);
    void progressData(std::tr1::shared_ptr<M34_progress_indication> prog);
    void assayResultsData(std::tr1::shared_ptr<M34_assay_results> assay);
    void identifyResultsData(std::tr1::shared_ptr<M34_identify_results> identify);
    void csStabResultsData(int status);
    void messageData(std::tr1::shared_ptr<M34_message_event> message);
};
