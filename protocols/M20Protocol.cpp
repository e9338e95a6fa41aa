/*
 * Connects the M20 family to the shared protocol helpers. One handler row turns message 9302 into
 * an M20_live_meas_data record. The constructor registers that record's shared_ptr type.
 * receiveData hands delivered payloads to spectrumData through a one-row payload table. File
 * commands pass paths to the device as UTF-8 bytes.
 */
#include "protocols/M20Protocol.h"

namespace detail {

constexpr FrameHandler onM20LiveMeasData = recordCallback<M20_live_meas_data, DeviceType::M20>;

const MessageHandlerRow kM20Handlers[] = {
    {9302, onM20LiveMeasData},
};

} // namespace detail

M20Protocol::M20Protocol()
{
    using detail::registerPayloadType;
    registerPayloadType<std::tr1::shared_ptr<M20_live_meas_data>>("std::tr1::shared_ptr<M20_live_meas_data>");
}

M20Protocol::~M20Protocol() = default;

std::span<const MessageHandlerRow> M20Protocol::messageHandlers()
{
    return detail::kM20Handlers;
}

void M20Protocol::bind(int handle, QThread* workerThread)
{
    Q_UNUSED(workerThread);
    // The worker thread is not used; only the handler rows are registered with the handle.
    bindWithHandlers(*this, handle, messageHandlers());
}

namespace detail {
const family::PayloadRow<M20Protocol> kM20Payloads[] = {
    recordRow<&M20Protocol::spectrumData>(),
};
} // namespace detail

bool M20Protocol::receiveData(QVariant& data)
{
    return family::dispatchPayloads<M20Protocol>(*this, data, detail::kM20Payloads);
}

bool M20Protocol::readFile(const QString& path, void* buffer, int offset, int length, int* received)
{
    const QByteArray name = path.toUtf8();
    // The name is sent without a length check, unlike writeFile; name must stay alive until the
    // call returns.
    return family::call<&m20_read_file>(handle_, name.constData(), buffer, offset, length, received);
}

bool M20Protocol::writeFile(const QString& path, int offset, const void* data, int length)
{
    QByteArray name;
    // devicePathFits fills name only when the path fits the header name field; otherwise nothing
    // is sent.
    if (!family::devicePathFits(path, family::kPathHeaderNameField, name))
        return false;
    return family::call<&m20_write_file>(handle_, name.constData(), offset, data, length);
}
