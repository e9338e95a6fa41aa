#pragma once

// The channel spectrum of the device layer: channel counts with the
// measurement's times, totals and FWHM, plus the raw device fields that the
// family message callbacks copy across without interpreting them.
//
// Spectra are built on a communication thread (or a poller's worker thread)
// and handed to the GUI thread as std::tr1::shared_ptr<Spectrum>; a spectrum
// belongs to one thread at a time, because sum() writes its cache.

#include <QObject>
#include <QString>
#include <QVector>
#include <QMetaType>

#include <tr1/memory>

typedef QVector<quint32> DataType;
typedef QVector<double> DataTypeD;

class Spectrum : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qulonglong clock_time READ clockTime WRITE setClockTime)
    Q_PROPERTY(DataType data READ data WRITE setData)
    Q_PROPERTY(DataTypeD dataD READ dataD WRITE setDataD)
    Q_PROPERTY(qulonglong live_time READ liveTime WRITE setLiveTime)
    Q_PROPERTY(uint sequence_num READ sequenceNum WRITE setSequenceNum)
    Q_PROPERTY(uint total_count READ totalCount WRITE setTotalCount)
    Q_PROPERTY(float fwhm_cs137 READ fwhmCs137 WRITE setFwhmCs137)
    Q_PROPERTY(float dead_time READ deadTime)
    Q_PROPERTY(int sum READ sum)
    Q_PROPERTY(size_t size READ size)
    Q_PROPERTY(int channels READ channels WRITE setChannels)

public:
    // Main constructor: data is shared, dataD becomes zeros of the same length.
    Spectrum(const DataType& data, qulonglong live_time, qulonglong clock_time,
             uint total_count, uint sequence_num, float fwhm_cs137);
    // From derived values: dataD is shared, data becomes zeros of the same length.
    Spectrum(const DataTypeD& dataD, qulonglong live_time, qulonglong clock_time,
             uint total_count, uint sequence_num, float fwhm_cs137);
    // Sized constructor (also the metatype default): zero-filled vectors of
    // count elements; channels is 1024 whatever count is.
    explicit Spectrum(size_t count = 0);
    // Copies every value; the vectors are shared (implicitly, detaching on
    // write). The QObject part (parent, connections) is not copied.
    Spectrum(const Spectrum& other);
    Spectrum& operator=(const Spectrum& other);
    ~Spectrum() override;

    // Accumulates other into this spectrum (times and totals added, channels
    // added or resampled by index when the channel counts differ).
    virtual Spectrum& operator+=(const Spectrum& other);

    qulonglong clockTime() const { return clock_time_; }
    void setClockTime(qulonglong v) { clock_time_ = v; }
    qulonglong liveTime() const { return live_time_; }
    void setLiveTime(qulonglong v) { live_time_ = v; }
    uint sequenceNum() const { return static_cast<uint>(sequence_num_); }
    void setSequenceNum(uint v) { sequence_num_ = v; }
    uint totalCount() const { return static_cast<uint>(total_count_); }
    void setTotalCount(uint v) { total_count_ = v; }
    float fwhmCs137() const { return fwhm_cs137_; }
    void setFwhmCs137(float v) { fwhm_cs137_ = v; }

    const DataType& data() const { return data_; }
    void setData(const DataType& d);
    const DataTypeD& dataD() const { return dataD_; }
    void setDataD(const DataTypeD& d);

    // Dead time in percent: 1 - live/clock over the low 32 bits of both
    // times, in single precision; a zero clock time divides by FLT_EPSILON.
    float deadTime() const;
    // Sum of the channel counts, wrapping at 32 bits; cached until the data
    // changes.
    int sum() const;
    size_t size() const { return static_cast<size_t>(data_.size()); }
    int channels() const { return channels_; }
    void setChannels(int c) { channels_ = c; }

    int spectrumType() const { return spectrumType_; }
    void setSpectrumType(int t) { spectrumType_ = t; }

    uint deviceValue() const { return static_cast<uint>(deviceValue_); }
    void setDeviceValue(uint v) { deviceValue_ = v; }
    qint32 deviceInt1() const { return deviceInt1_; }
    void setDeviceInt1(qint32 v) { deviceInt1_ = v; }
    qint32 deviceInt2() const { return deviceInt2_; }
    void setDeviceInt2(qint32 v) { deviceInt2_ = v; }
    float deviceFloat1() const { return deviceFloat1_; }
    void setDeviceFloat1(float v) { deviceFloat1_ = v; }
    float deviceFloat2() const { return deviceFloat2_; }
    void setDeviceFloat2(float v) { deviceFloat2_ = v; }
    qint32 deviceInt3() const { return deviceInt3_; }
    void setDeviceInt3(qint32 v) { deviceInt3_ = v; }
    qint32 deviceInt4() const { return deviceInt4_; }
    void setDeviceInt4(qint32 v) { deviceInt4_ = v; }
    qint32 deviceInt5() const { return deviceInt5_; }
    void setDeviceInt5(qint32 v) { deviceInt5_ = v; }
    qint32 deviceInt6() const { return deviceInt6_; }
    void setDeviceInt6(qint32 v) { deviceInt6_ = v; }
    qint32 deviceInt7() const { return deviceInt7_; }
    void setDeviceInt7(qint32 v) { deviceInt7_ = v; }
    const float* deviceFloats() const { return deviceFloats_; }
    void setDeviceFloats(float a, float b, float c)
    {
        deviceFloats_[0] = a;
        deviceFloats_[1] = b;
        deviceFloats_[2] = c;
    }

    // Resets times, totals and counts (keeping the vector lengths); the
    // sequence number becomes all ones and the spectrum type -1.
    void clear();

private:
    void copyValues(const Spectrum& other);

    quint64 live_time_;
    quint64 clock_time_;
    quint64 total_count_;
    quint64 sequence_num_;
    float fwhm_cs137_;
    mutable int sum_;
    DataType data_;
    DataTypeD dataD_;
    int spectrumType_;
    quint64 deviceValue_;
    qint32 deviceInt1_;
    qint32 deviceInt2_;
    float deviceFloat1_;
    float deviceFloat2_;
    int channels_;
    qint32 deviceInt3_;
    qint32 deviceInt4_;
    qint32 deviceInt5_;
    qint32 deviceInt6_;
    qint32 deviceInt7_;
    float deviceFloats_[3];
};

// Spectrum of the M22 family: the three totals of its MCA record.
class M22Spectrum : public Spectrum
{
    Q_OBJECT
    Q_PROPERTY(uint total1 READ total1 WRITE setTotal1)
    Q_PROPERTY(uint total2 READ total2 WRITE setTotal2)
    Q_PROPERTY(uint adc_num READ adcNum WRITE setAdcNum)

public:
    M22Spectrum(const DataType& data, uint live_time, uint clock_time, uint total_count,
                uint sequence_num, uint total1, uint total2, uint adc_num);
    M22Spectrum(const M22Spectrum& other);
    M22Spectrum& operator=(const M22Spectrum& other);
    ~M22Spectrum() override;

    // Accumulates like Spectrum; the three totals are taken over from other
    // when it has them (they are replaced, not added).
    Spectrum& operator+=(const Spectrum& other) override;

    uint total1() const { return total1_; }
    void setTotal1(uint v) { total1_ = v; }
    uint total2() const { return total2_; }
    void setTotal2(uint v) { total2_ = v; }
    uint adcNum() const { return adc_num_; }
    void setAdcNum(uint v) { adc_num_ = v; }

private:
    uint total1_;
    uint total2_;
    uint adc_num_;
};

// Spectrum of the M26 family: pile-up count and the poller's spectrum kind
// ("Second" or "Stabilization").
class M26Spectrum : public Spectrum
{
    Q_OBJECT
    Q_PROPERTY(uint pileup READ pileup WRITE setPileup)
    Q_PROPERTY(QString type READ type WRITE setType)

public:
    M26Spectrum(const DataType& data, uint live_time, uint clock_time, uint total_count,
                uint sequence_num, float fwhm_cs137, uint pileup, const QString& type);
    M26Spectrum(const M26Spectrum& other);
    M26Spectrum& operator=(const M26Spectrum& other);
    ~M26Spectrum() override;

    // Accumulates like Spectrum; pile-up is added, and a "Second" spectrum
    // that takes in a "Stabilization" one becomes "Stabilization".
    Spectrum& operator+=(const Spectrum& other) override;

    uint pileup() const { return pileup_; }
    void setPileup(uint v) { pileup_ = v; }
    QString type() const { return type_; }
    void setType(const QString& t) { type_ = t; }

private:
    uint pileup_;
    QString type_;
};

Q_DECLARE_METATYPE(std::tr1::shared_ptr<Spectrum>)
