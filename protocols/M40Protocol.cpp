/*
 * Binds the family's one message, 9000, to a handler that copies its payload into an M40_spect16d
 * record, which receiveData later turns into spectrumData. The constructor registers that record
 * type under the name the signal uses. Two commands here need more than a forwarding call: one
 * takes a pointer, and one packs text into a fixed field.
 */
#include "protocols/M40Protocol.h"

namespace detail {

constexpr FrameHandler onM40Spect16d = recordCallback<M40_spect16d, DeviceType::M40>;

const MessageHandlerRow kM40Handlers[] = {
    {9000, onM40Spect16d},
};

const family::PayloadRow<M40Protocol> kM40Payloads[] = {
    recordRow<&M40Protocol::spectrumData>(),
};

} // namespace detail

M40Protocol::M40Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M40_spect16d>>("std::tr1::shared_ptr<M40_spect16d>");
}

M40Protocol::~M40Protocol() = default;

std::span<const MessageHandlerRow> M40Protocol::messageHandlers()
{
    return detail::kM40Handlers;
}

void M40Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    bindWithHandlers(*this, handle, messageHandlers());
}

bool M40Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M40Protocol>(*this, data, detail::kM40Payloads);
}

bool M40Protocol::write8105(const int* value)
{
    if (!value)
        return false;
    // The value is sent as u32, so a negative int wraps: -1 goes out as 4294967295.
    return family::call<&m17_write_8105>(handle_, quint32(*value));
}

bool M40Protocol::write8028(const QString& text)
{
    unsigned char record[8];
    putTextField(record, sizeof record, text);
    return family::call<&m40_write_8028>(handle_, record);
}
