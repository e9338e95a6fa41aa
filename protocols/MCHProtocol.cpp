#include "protocols/MCHProtocol.h"

#include <cstring>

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
