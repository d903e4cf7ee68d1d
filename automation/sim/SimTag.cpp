/*
 * Implements a simulated tag whose value is either stored (static) or computed from the time at
 * which it is asked for. A generated signal maps that time, shifted by the tag's phase, to a
 * fraction of its period or to a step number, scales it between low and high, and converts it to
 * the canonical type with rounding and clamping. Array tags repeat this for each element with a
 * time offset. Random values come from hashing the item ID together with the step number, so a tag
 * gives the same value for the same step in every run. Any store makes the tag static from then
 * on.
 */
#include "automation/sim/SimTag.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tagwell {

namespace {
constexpr int32_t QualityGood = 192;

uint64_t fnv1a(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// A well-mixed 64-bit hash of a seed and a step number (splitmix64 finaliser).
uint64_t mix(uint64_t seed, uint64_t step)
{
    uint64_t z = seed + 0x9E3779B97F4A7C15ull * (step + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeping the top 53 bits puts the result in [0, 1), with every possible value exactly
// representable as a double.
double unitInterval(uint64_t bits) { return double(bits >> 11) / double(1ull << 53); }

// The nearest value of T, the type's ends for anything beyond them. The
// comparisons are made before the cast: the highest 64-bit values are no
// doubles, and casting a double at or past 2^64 is undefined.
template <class T>
T clampedRound(double value)
{
    // For int8_t, 200.4 rounds to 200 and clamps to 127, and -300 clamps to -128. A NaN fails the
    // first comparison and becomes the lowest value.
    const double r = std::nearbyint(value);
    if (!(r > double(std::numeric_limits<T>::lowest())))
        return std::numeric_limits<T>::lowest();
    if (r >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}
}  // namespace

SimTag::SimTag(Definition definition, double createdAt)
    : m_def(std::move(definition)), m_value(m_def.initial), m_writtenAt(createdAt),
      m_quality(QualityGood)
{
    // A period below one millisecond becomes one, so the later divisions and remainders by the
    // period never divide by zero.
    if (m_def.period.count() < 1)
        m_def.period = std::chrono::milliseconds(1);
    // A static tag without an initial value starts at zero in its canonical type rather than
    // empty.
    if (m_def.signal == SimSignal::Static && m_value.isEmpty())
        m_value = zeroValue();
}

Variant SimTag::zeroValue() const
{
    const Variant zero = typed(0);
    if (!(m_def.canonicalType & vtArray))
        return zero;
    // An array tag gets arrayLength zero elements, and a negative length gives an empty array.
    return Variant::array(uint16_t(m_def.canonicalType & ~vtArray),
                          std::vector<Variant>(size_t(std::max(m_def.arrayLength, 0)), zero));
}

double SimTag::fraction(std::chrono::milliseconds now) const
{
    const int64_t period = m_def.period.count();
    const int64_t at = (now + m_def.phase).count();
    // The double remainder keeps the fraction in [0, 1) for negative times too: with a period of
    // 1000 and at = -250, ((-250 % 1000) + 1000) % 1000 gives 750, so the fraction is 0.75.
    return double(((at % period) + period) % period) / double(period);
}

double SimTag::scalarAt(std::chrono::milliseconds now, int32_t element) const
{
    // Elements of an array tag are the same signal spread evenly over one period.
    const auto shift = m_def.arrayLength > 0 ? m_def.period * element / m_def.arrayLength
                                             : std::chrono::milliseconds(0);
    // With a period of 1000 ms and four elements, element 2 runs 1000 * 2 / 4 = 500 ms ahead of
    // element 0.
    const auto at = now + shift;
    const double span = m_def.high - m_def.low;
    switch (m_def.signal) {
    case SimSignal::Ramp:
        return m_def.low + span * fraction(at);
    case SimSignal::Sine:
        // The sine sits at the midpoint of low and high at fraction 0 and reaches high a quarter
        // period later.
        return m_def.low + span * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * fraction(at)));
    case SimSignal::Random: {
        // Random holds one value for each whole period. It adds the phase itself here because it
        // does not go through fraction.
        const uint64_t step = uint64_t((at + m_def.phase).count() / m_def.period.count());
        // Adding the element number to the hash seed gives each array element its own sequence.
        return m_def.low + span * unitInterval(mix(fnv1a(m_def.itemId) + uint64_t(element), step));
    }
    case SimSignal::Toggle: {
        // Toggle alternates between 0 and 1 every half period: with a period of 1000 it gives 0
        // from 0 to 499 ms and 1 from 500 to 999 ms.
        const int64_t half = std::max<int64_t>(1, m_def.period.count() / 2);
        return double(((at + m_def.phase).count() / half) % 2);
    }
    case SimSignal::Static:
    case SimSignal::Cycle:
        break;
    }
    // valueAt answers Static and Cycle tags before calling this, so this 0 is only a fallback.
    return 0;
}

Variant SimTag::typed(double value) const
{
    switch (m_def.canonicalType & ~vtArray) {
    // A bool is true from 0.5 upwards, so a ramp from 0 to 1 is true for the second half of each
    // period.
    case vtBool: return Variant(value >= 0.5);
    case vtI1: return Variant(clampedRound<int8_t>(value));
    case vtUI1: return Variant(clampedRound<uint8_t>(value));
    case vtI2: return Variant(clampedRound<int16_t>(value));
    case vtUI2: return Variant(clampedRound<uint16_t>(value));
    case vtI4: return Variant(clampedRound<int32_t>(value));
    case vtUI4: return Variant(clampedRound<uint32_t>(value));
    case vtI8: return Variant(clampedRound<int64_t>(value));
    case vtUI8: return Variant(clampedRound<uint64_t>(value));
    case vtR4: return Variant(float(value));
    case vtString: return Variant(value).toString();
    default: return Variant(value);
    }
}

Variant SimTag::valueAt(std::chrono::milliseconds now) const
{
    if (m_def.signal == SimSignal::Static)
        return m_value;
    if (m_def.signal == SimSignal::Cycle) {
        if (m_def.texts.empty())
            return Variant(std::string());
        // Cycle shows one text per period and wraps at the end: with three texts and a period of
        // 1000, the second text shows from 1000 to 1999 ms.
        const auto step = size_t((now + m_def.phase).count() / m_def.period.count());
        return Variant(m_def.texts[step % m_def.texts.size()]);
    }
    if (m_def.arrayLength <= 0)
        return typed(scalarAt(now, 0));
    std::vector<Variant> elements;
    elements.reserve(size_t(m_def.arrayLength));
    for (int32_t i = 0; i < m_def.arrayLength; ++i)
        elements.push_back(typed(scalarAt(now, i)));
    // The elements carry the canonical type with the array flag removed.
    return Variant::array(uint16_t(m_def.canonicalType & ~vtArray), std::move(elements));
}

double SimTag::timestampAt(double currentDate) const
{
    // A static tag reports the time it was last stored or created, while a generated tag is
    // stamped with the current date on every read.
    return m_def.signal == SimSignal::Static ? m_writtenAt : currentDate;
}

void SimTag::store(const Variant& value, double date)
{
    // Storing freezes a generated tag: it becomes Static, so each later read returns this value
    // until the next store.
    m_def.signal = SimSignal::Static;
    m_value = value;
    m_writtenAt = date;
}

}  // namespace tagwell
