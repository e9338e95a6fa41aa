/*
 * Binds status message 9001 and frame message 9002 to handlers that copy each payload into its
 * record type. receiveData matches the posted record's type against the payload rows and emits
 * statusData or frameData. The constructor registers both types under the names the signals use.
 */
#include "protocols/M41Protocol.h"

namespace detail {

constexpr FrameHandler onM41Status = recordCallback<M41_status, DeviceType::M41>;
constexpr FrameHandler onM41Frame = recordCallback<M41_frame, DeviceType::M41>;

const MessageHandlerRow kM41Handlers[] = {
    {9001, onM41Status},
    {9002, onM41Frame},
};

const family::PayloadRow<M41Protocol> kM41Payloads[] = {
    recordRow<&M41Protocol::statusData>(),
    recordRow<&M41Protocol::frameData>(),
};

} // namespace detail

M41Protocol::M41Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M41_status>>("std::tr1::shared_ptr<M41_status>");
    registerPayloadType<std::tr1::shared_ptr<M41_frame>>("std::tr1::shared_ptr<M41_frame>");
}

M41Protocol::~M41Protocol() = default;

std::span<const MessageHandlerRow> M41Protocol::messageHandlers()
{
    return detail::kM41Handlers;
}

void M41Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

bool M41Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M41Protocol>(*this, data, detail::kM41Payloads);
}

bool M41Protocol::write8018(int value)
{
    // The value is packed little-endian and sent together with its byte length, so 258 goes out as
    // bytes 02 01 00 00.
    unsigned char request[4];
    wire::writeLE<qint32>(request, value);
    return family::call<&m41_write_8018>(handle_, request, int(sizeof request));
}
