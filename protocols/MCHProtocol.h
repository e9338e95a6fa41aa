#pragma once

// Protocol class of the MCH text channel (type id 254): text messages in both
// directions under message id 48878.

#include <QByteArray>
#include <QThread>

#include <span>

#include <QString>
#include <QVariant>

#include "devlink/families/mch.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// A text message (message 48878): u32 length, then the UTF-8 text, not
// zero-terminated. Passed by value under the name "MCH_message".
struct MCH_message : RecordBlock<4096> {
    static constexpr quint32 maxText = 4092;
    static constexpr std::size_t textOffset = 4;

    quint32 length() const { return get<quint32, 0>(); }
    void set_length(quint32 v) { set<quint32, 0>(v); }
    // The text bytes that count: length of them, never more than the field.
    QByteArray text() const
    {
        return QByteArray(reinterpret_cast<const char*>(bytes + textOffset),
                          qsizetype(qMin(length(), maxText)));
    }
};
SONDREX_RECORD_SIZE(MCH_message, 4096);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(MCH_message)

class MCHProtocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    MCHProtocol();
    ~MCHProtocol() override;

    int type() const override { return DeviceType::MCH; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();

signals:
    void message(QString msg);

public slots:
    // Sends the text's UTF-8 bytes, at most the first 4092 (a character may
    // be cut), as one frame without waiting. False for an empty text
    // (nothing sent) and when the frame could not be sent.
    bool sendMessage(QString msg);
    // Emits message with the text of an MCH_message; false for anything else.
    bool receiveData(QVariant& data) override;
};
