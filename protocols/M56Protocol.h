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

class M56Protocol : public Protocol, public M36Commands
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M56Protocol();
    ~M56Protocol() override;

    int type() const override; // 21, bound or not
    // The base's bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind registers).
    static std::span<const MessageHandlerRow> messageHandlers();

    // Emits the signal of the cs_stab_results tag, of one of this family's records or of a
    // spectrum (by its type, whichever message brought it); false for any other payload.
    bool receiveData(QVariant& data) override;

signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void assaySpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void identSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void csStabSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void accumulatedSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void bgCalibSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void totalData(std::tr1::shared_ptr<M56_total_data> total);
    void pulseData(std::tr1::shared_ptr<M56_pulse_data> pulseData);
    void statusData(std::tr1::shared_ptr<M56_status_data> statusData);
    void connmanData(std::tr1::shared_ptr<M56_connman_data> connmanData);
    void progressData(std::tr1::shared_ptr<M56_progress_indication> prog);
    void assayResultsData(std::tr1::shared_ptr<M56_assay_results> assay);
    void identifyResultsData(std::tr1::shared_ptr<M56_identify_results> identify);
    void csStabResultsData(int status);

protected:
    int commandHandle() const override;
};
