// Spies on the six spectrum signals of a spectrometer protocol, which share
// the argument std::tr1::shared_ptr<Spectrum>, so that a test can check that
// a spectrum reached exactly the signal it belongs to.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSignalSpy>

#include <initializer_list>
#include <memory>
#include <vector>

#include "protocols/SpectrometerMessages.h"

class SpectrumSpies
{
public:
    // The signals in the order the spectrometer protocols declare them.
    static constexpr std::initializer_list<const char*> kAll = {
        "spectrumData",       "assaySpectrumData",       "identSpectrumData",
        "csStabSpectrumData", "accumulatedSpectrumData", "bgCalibSpectrumData"};

    explicit SpectrumSpies(QObject* object, std::initializer_list<const char*> names = kAll)
        : names_(names)
    {
        for (const char* name : names) {
            const int index = object->metaObject()->indexOfSignal(
                (QByteArray(name) + "(std::tr1::shared_ptr<Spectrum>)").constData());
            spies_.emplace_back(index < 0 ? nullptr
                                          : new QSignalSpy(object, object->metaObject()->method(index)));
        }
    }

    // False when the object lacks one of the signals.
    bool valid() const
    {
        for (const auto& spy : spies_)
            if (!spy)
                return false;
        return true;
    }

    size_t size() const { return spies_.size(); }
    const char* name(size_t i) const { return names_[i]; }
    int count(size_t i) const { return spies_[i]->count(); }

    // The spectrum the i-th signal carried first.
    std::tr1::shared_ptr<Spectrum> first(size_t i) const
    {
        return spies_[i]->at(0).at(0).value<std::tr1::shared_ptr<Spectrum>>();
    }

private:
    std::vector<const char*> names_;
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};
