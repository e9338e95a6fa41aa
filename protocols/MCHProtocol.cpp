#include "protocols/MCHProtocol.h"

#include <cstring>
#include <memory>

namespace detail {

// The length the device announces is cut to the text field and to the text
// that arrived; the rest of the field is cleared, so no byte of the payload
// beyond the text travels along as if it were text.
static void clampMchText(MCH_message& message, int payloadLength)
{
    const int textOffset = int(MCH_message::textOffset);
    const quint32 arrived = payloadLength > textOffset ? quint32(payloadLength - textOffset) : 0;
    const quint32 n = qMin(qMin(message.length(), MCH_message::maxText), arrived);
    message.set_length(n);
    std::memset(message.bytes + MCH_message::textOffset + n, 0, MCH_message::maxText - n);
}

constexpr FrameHandler onMCHMessage = valueCallback<MCH_message, DeviceType::MCH, clampMchText>;

const MessageHandlerRow kMCHHandlers[] = {
    {48878, onMCHMessage},
};

} // namespace detail

MCHProtocol::MCHProtocol()
{
    detail::registerPayloadType<MCH_message>("MCH_message");
}

MCHProtocol::~MCHProtocol() = default;

std::span<const MessageHandlerRow> MCHProtocol::messageHandlers()
{
    return detail::kMCHHandlers;
}

void MCHProtocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

bool MCHProtocol::sendMessage(QString msg)
{
    if (msg.isEmpty())
        return false;
    const QByteArray text = msg.toUtf8();
    const quint32 n = quint32(qMin<qsizetype>(text.size(), MCH_message::maxText));
    // Off the caller's stack: the record is 4 KiB.
    std::unique_ptr<MCH_message> record(new MCH_message);
    record->set_length(n);
    std::memcpy(record->bytes + MCH_message::textOffset, text.constData(), n);
    return mch_send_message(handle_, record->bytes) == 0;
}

bool MCHProtocol::receiveData(QVariant& data)
{
    if (data.metaType() != QMetaType::fromType<MCH_message>())
        return false;
    emit message(QString::fromUtf8(data.value<MCH_message>().text()));
    return true;
}
