#pragma once

// Protocol class of the M56 spectrometer family (type id 21).
//
// The near twin of M36Protocol: the same 14 signals over the M56 records, the same dispatch
// and the very same command methods (an M56 device takes exactly the frames of an M36 one,
// see devlink/families/m56.h). It differs in its type id and event kind, in its spectrum
// builder (the FWHM taken as the device sends it, not in hundredths, and the three floats at
// byte 32 kept), and in a tenth handler: the on-the-fly spectrum (10017), where the device
// code 7 stands for an assay spectrum.
//
// Receivers connect by text signature, for example
//   "2totalData(std::tr1::shared_ptr<M56_total_data>)".

#include "protocols/M36Protocol.h"

// As M36Protocol, over the M56 records; the handler table adds the on-the-fly spectrum.
class M56Protocol : public M36FamilyProtocol<M56Protocol>
{
    Q_OBJECT
public:
    M56Protocol(); // also registers "std::tr1::shared_ptr<M56_expanded_spectrum_data>"
    ~M56Protocol() override;
    int type() const override { return DeviceType::M56; }
    static std::span<const MessageHandlerRow> messageHandlers(); // ten, 10017 last
signals:
    M36_FAMILY_SIGNALS(M56_total_data, M56_pulse_data, M56_status_data, M56_connman_data,
                       M56_progress_indication, M56_assay_results, M56_identify_results)
};

extern template class M36FamilyProtocol<M56Protocol>;
