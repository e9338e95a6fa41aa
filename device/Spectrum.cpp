/*
 * Holds a spectrum as 32-bit channel counts plus a parallel double array, with its times, counters
 * and device fields, and two family subclasses that add counters. Copies go through copyValues
 * because QObject cannot be copied. Each copy, data setter and accumulation marks the cached sum
 * stale, so sum() recomputes it on its next call. operator+= adds another spectrum into this one,
 * resampling by index when channel counts differ. The subclass overrides run the base accumulation
 * first, then merge their own counters from the other spectrum's Qt properties.
 */
#include "device/Spectrum.h"

#include <algorithm>
#include <cfloat>
#include <QVariant>
#include <climits>

namespace {

// The cache value that asks sum() to recompute.
constexpr int kSumStale = INT_MAX;

// Gives the percentage by which a falls short of b: a=90 and b=100 give 10, and an a above b gives
// a negative value. A zero b is raised to FLT_EPSILON, so the division never divides by zero.
float percentDifference(quint32 a, quint32 b)
{
    const float fa = static_cast<float>(a);
    const float fb = std::max(static_cast<float>(b), FLT_EPSILON);
    return (1.0f - fa / fb) * 100.0f;
}

} // namespace

Spectrum::Spectrum(const DataType& data, qulonglong live_time, qulonglong clock_time,
                   uint total_count, uint sequence_num, float fwhm_cs137)
    : QObject(nullptr),
      live_time_(live_time),
      clock_time_(clock_time),
      total_count_(total_count),
      sequence_num_(sequence_num),
      fwhm_cs137_(fwhm_cs137),
      sum_(kSumStale),
      data_(data),
      dataD_(data.size(), 0.0),
      spectrumType_(0),
      deviceValue_(0),
      deviceInt1_(0),
      deviceInt2_(0),
      deviceFloat1_(0),
      deviceFloat2_(0),
      channels_(static_cast<int>(data.size())),
      deviceInt3_(0),
      deviceInt4_(0),
      deviceInt5_(0),
      deviceInt6_(0),
      deviceInt7_(0),
      deviceFloats_{0, 0, 0}
{
}

// The integer counts are all zero and only the double array carries values, so sum() of such a
// spectrum is 0.
Spectrum::Spectrum(const DataTypeD& dataD, qulonglong live_time, qulonglong clock_time,
                   uint total_count, uint sequence_num, float fwhm_cs137)
    : Spectrum(DataType(dataD.size(), 0u), live_time, clock_time, total_count, sequence_num,
               fwhm_cs137)
{
    dataD_ = dataD;
}

// Every channel is zero, so the sum is set to 0 without a pass. channels_ is 1024 whatever count
// is given.
Spectrum::Spectrum(size_t count)
    : Spectrum(DataType(static_cast<qsizetype>(count), 0u), 0, 0, 0, 0, 0.0f)
{
    sum_ = 0;
    channels_ = 1024;
}

// QObject has no copy constructor, so the base is built fresh with no parent and no object name.
// Only the spectrum values are taken over.
Spectrum::Spectrum(const Spectrum& other) : QObject(nullptr)
{
    copyValues(other);
}

Spectrum& Spectrum::operator=(const Spectrum& other)
{
    if (this != &other)
        copyValues(other);
    return *this;
}

Spectrum::~Spectrum() = default;

void Spectrum::copyValues(const Spectrum& other)
{
    live_time_ = other.live_time_;
    clock_time_ = other.clock_time_;
    total_count_ = other.total_count_;
    sequence_num_ = other.sequence_num_;
    fwhm_cs137_ = other.fwhm_cs137_;
    // The cached sum is not copied. It is marked stale, and the copy recomputes it from the copied
    // counts.
    sum_ = kSumStale;
    data_ = other.data_;
    dataD_ = other.dataD_;
    spectrumType_ = other.spectrumType_;
    deviceValue_ = other.deviceValue_;
    deviceInt1_ = other.deviceInt1_;
    deviceInt2_ = other.deviceInt2_;
    deviceFloat1_ = other.deviceFloat1_;
    deviceFloat2_ = other.deviceFloat2_;
    channels_ = other.channels_;
    deviceInt3_ = other.deviceInt3_;
    deviceInt4_ = other.deviceInt4_;
    deviceInt5_ = other.deviceInt5_;
    deviceInt6_ = other.deviceInt6_;
    deviceInt7_ = other.deviceInt7_;
    std::copy(other.deviceFloats_, other.deviceFloats_ + 3, deviceFloats_);
}

void Spectrum::setData(const DataType& d)
{
    data_ = d;
    sum_ = kSumStale;
}

void Spectrum::setDataD(const DataTypeD& d)
{
    dataD_ = d;
    sum_ = kSumStale;
}

float Spectrum::deadTime() const
{
    // Both times are cut to their low 32 bits first. A live time of 900 and a clock time of 1000
    // give 10.
    return percentDifference(static_cast<quint32>(live_time_), static_cast<quint32>(clock_time_));
}

int Spectrum::sum() const
{
    if (sum_ != kSumStale)
        return sum_;
    quint32 total = 0;
    for (quint32 count : data_)
        total += count; // wraps at 32 bits by design
    sum_ = static_cast<int>(total);
    return sum_;
}

// Channel arrays keep their length and become zeros. The sequence number becomes 0xFFFFFFFF and
// the type becomes -1.
void Spectrum::clear()
{
    live_time_ = 0;
    clock_time_ = 0;
    total_count_ = 0;
    fwhm_cs137_ = 0;
    sum_ = 0;
    sequence_num_ = 0xFFFFFFFFu;
    data_.fill(0u);
    dataD_.fill(0.0);
    spectrumType_ = -1;
    deviceInt1_ = 0;
    deviceInt2_ = 0;
    deviceFloat1_ = 0;
    deviceFloat2_ = 0;
    deviceInt3_ = 0;
    deviceInt4_ = 0;
    deviceInt7_ = 0;
}

Spectrum& Spectrum::operator+=(const Spectrum& other)
{
    // Times and total count accumulate even when a channel array is empty and the loops below are
    // skipped.
    live_time_ += other.live_time_;
    clock_time_ += other.clock_time_;
    total_count_ += other.total_count_;
    sequence_num_ = 0xFFFFFFFFu;
    sum_ = kSumStale;

    const qsizetype n = data_.size();
    const qsizetype m = other.data_.size();
    if (n == 0 || m == 0)
        return *this;

    // Copy-on-write: detach once here rather than on every element access.
    // other may be *this (s += s), so read from a shallow copy of its vectors.
    const DataType src = other.data_;
    const DataTypeD srcD = other.dataD_;
    quint32* dst = data_.data();
    const qsizetype nD = dataD_.size();
    double* dstD = nD ? dataD_.data() : nullptr;
    const qsizetype mD = srcD.size();

    if (n == m) {
        for (qsizetype i = 0; i < n; ++i) {
            dst[i] += src[i];
            // Double values are added only at indices that both double arrays have, so a shorter
            // or empty one is never indexed past its end.
            if (i < nD && i < mD)
                dstD[i] += srcD[i];
        }
        return *this;
    }

    // Resample by index: each target channel takes the source channel below
    // its scaled position. The scale stays in single precision: at some
    // boundaries double precision would pick a different source channel.
    const float r = static_cast<float>(m) / static_cast<float>(n);
    // With n=1024 targets and m=512 sources, r is 0.5 and target 7 takes source 3. With m=2048, r
    // is 2 and target 7 takes source 14. The clamps keep j inside the source.
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype j = static_cast<qsizetype>(static_cast<float>(i) * r);
        if (j > m - 1)
            j = m - 1;
        if (j < 0)
            j = 0;
        dst[i] += src[j];
        if (i < nD && j < mD)
            dstD[i] += srcD[j];
    }
    return *this;
}

// ---------------------------------------------------------------------------

M22Spectrum::M22Spectrum(const DataType& data, uint live_time, uint clock_time, uint total_count,
                         uint sequence_num, uint total1, uint total2, uint adc_num)
    : Spectrum(data, live_time, clock_time, total_count, sequence_num, 0.0f),
      total1_(total1),
      total2_(total2),
      adc_num_(adc_num)
{
}

M22Spectrum::M22Spectrum(const M22Spectrum& other)
    : Spectrum(other), total1_(other.total1_), total2_(other.total2_), adc_num_(other.adc_num_)
{
}

M22Spectrum& M22Spectrum::operator=(const M22Spectrum& other)
{
    if (this != &other) {
        Spectrum::operator=(other);
        total1_ = other.total1_;
        total2_ = other.total2_;
        adc_num_ = other.adc_num_;
    }
    return *this;
}

M22Spectrum::~M22Spectrum() = default;

Spectrum& M22Spectrum::operator+=(const Spectrum& other)
{
    Spectrum::operator+=(other);
    // property() yields an invalid QVariant when other has no such property. Each counter is
    // therefore replaced, not added, and only when other exposes it.
    const QVariant t1 = other.property("total1");
    if (t1.isValid())
        total1_ = t1.toUInt();
    const QVariant t2 = other.property("total2");
    if (t2.isValid())
        total2_ = t2.toUInt();
    const QVariant adc = other.property("adc_num");
    if (adc.isValid())
        adc_num_ = adc.toUInt();
    return *this;
}

// ---------------------------------------------------------------------------

M26Spectrum::M26Spectrum(const DataType& data, uint live_time, uint clock_time, uint total_count,
                         uint sequence_num, float fwhm_cs137, uint pileup, const QString& type)
    : Spectrum(data, live_time, clock_time, total_count, sequence_num, fwhm_cs137),
      pileup_(pileup),
      type_(type)
{
}

M26Spectrum::M26Spectrum(const M26Spectrum& other)
    : Spectrum(other), pileup_(other.pileup_), type_(other.type_)
{
}

M26Spectrum& M26Spectrum::operator=(const M26Spectrum& other)
{
    if (this != &other) {
        Spectrum::operator=(other);
        pileup_ = other.pileup_;
        type_ = other.type_;
    }
    return *this;
}

M26Spectrum::~M26Spectrum() = default;

Spectrum& M26Spectrum::operator+=(const Spectrum& other)
{
    Spectrum::operator+=(other);
    const QVariant p = other.property("pileup");
    // Unlike the M22 counters, pileup is added up. The type changes only from Second to
    // Stabilization, when the added spectrum reports Stabilization.
    if (p.isValid())
        pileup_ += p.toUInt();
    const QVariant t = other.property("type");
    if (t.isValid() && t.toString() == QLatin1String("Stabilization")
        && type_ == QLatin1String("Second"))
        type_ = QStringLiteral("Stabilization");
    return *this;
}
