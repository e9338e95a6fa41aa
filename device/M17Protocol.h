#pragma once

// The common command set that every device of the 80xx command families
// answers: restart, device clock, identification text, device strings,
// 32-bit values and indexed blocks. It sends commands only: it registers no
// message handlers and receives no device messages.
//
// Every command method sends on the bound handle and waits for the reply
// (restart excepted), blocking the calling thread until the reply or the
// command's time-out, and returns true exactly when the device accepted the
// command. On refusal or silence the output arguments stay as they were
// (read8100 excepted, see there). While unbound every method fails.

#include <QDateTime>
#include <QString>

#include "device/Protocol.h"

class M17Protocol : public Protocol
{
    // No Q_OBJECT: the class adds no signals, slots or properties, and the
    // meta-object system reports it under "Protocol".
public:
    M17Protocol();
    ~M17Protocol() override;

    int type() const override; // 3

    // 8021, sent without waiting: true means the request went out.
    bool restart() const;
    // 8002: on success dt becomes the device clock (milliseconds 0).
    bool getDateTime(QDateTime& dt) const;
    // 8003: year, month, day, hour, minute, second of dt.
    bool setDateTime(const QDateTime& dt) const;
    // 8007: the identification text, at most 8 characters up to the first
    // zero byte; empty when the command failed. Characters 4 to 7 are the
    // device's serial number.
    QString readIdent() const;
    // 8001: an 8-character device text; empty when the command failed.
    QString read8001() const;
    // 8104: the UTF-8 bytes of text cut at 8 bytes, the rest zero.
    bool write8104(const QString& text) const;
    // 8008: value is written only on success.
    bool read8008(quint32& value) const;
    // 8105.
    bool write8105(const quint32& value) const;
    // 8100 (a long device operation, up to 180 s): value receives what any
    // reply carries (its parameter field, and on success the reply value);
    // it is left unchanged when no reply arrived.
    bool read8100(quint32& value) const;
    // 8103 (up to 50 s): {u32 code, u32 value}.
    bool write8103(quint8 code, int value) const;
    // 8101: reads the 64-byte block of index into block (the caller provides
    // 64 bytes); block is written only on success.
    bool query8101(int index, void* block) const;
    // 8102: index then length bytes of data (length 0 to 65532).
    bool write8102(int index, const void* data, int length) const;
};
