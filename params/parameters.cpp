/*
 * Holds the fixed table of three parameters and converts values between the normalized 0 to 1
 * scale and plain units. An id is first turned into a position in parameterDescriptions, and that
 * position selects the record the conversions and the clamp work from. The functions write no
 * shared state.
 */
#include "params/parameters.h"

#include <cmath>
#include <cstdint>

const parameterData parameterInData[PARAMETER_COUNT] = {
    {0, 0.0, 100.0, 0.0, 0u, 0.0},
    {1, 0.0, 100.0, 50.0, 0u, 0.0},
    {2, 0.0, 100.0, 100.0, 0u, 0.0},
};

const size_t parameterInfoToDataIndex[PARAMETER_COUNT] = {0, 1, 2};

size_t parameterFind(uint32_t id)
{
    for (size_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        if (parameterDescriptions[i].id == id)
        {
            return i;
        }
    }
    return PARAMETER_NOT_FOUND;
}

const parameterData* parameterRecordAt(size_t infoPosition)
{
    // No range check: PARAMETER_NOT_FOUND must be caught before this call.
    return &parameterInData[parameterInfoToDataIndex[infoPosition]];
}

double parameterPlainFromNormalized(const parameterData* record, double normalized)
{
    if ((record->flags & PARAMETER_FLAG_LOG) != 0u)
    {
        // Normalized 1 lands on max only if logRange is ln(max / min).
        return record->min * std::exp(normalized * record->logRange);
    }
    return (record->max - record->min) * normalized + record->min;
}

double parameterNormalizedFromPlain(const parameterData* record, double plain)
{
    if ((record->flags & PARAMETER_FLAG_LOG) != 0u)
    {
        return std::log(plain / record->min) / record->logRange;
    }
    return (plain - record->min) / (record->max - record->min);
}

namespace
{

// Truncation toward zero to a 32-bit signed integer. Values the type cannot hold (NaN
// included) give INT32_MIN, as the x86 conversion instruction does, instead of undefined
// behaviour.
int32_t truncate_to_int32(double v)
{
    // Negated so that NaN, failing both comparisons, is caught too.
    if (!(v > -2147483649.0 && v < 2147483648.0))
    {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

} // namespace

double parameterSnapAndClamp(const parameterData* record, double value)
{
    if ((record->flags & (PARAMETER_FLAG_TWO_STATE | PARAMETER_FLAG_TWO_STATE_ALT)) != 0u)
    {
        value = value >= 0.5 ? 1.0 : 0.0;
    }
    else if ((record->flags & PARAMETER_FLAG_INTEGER) != 0u)
    {
        // Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
        value = static_cast<double>(truncate_to_int32(value + (value >= 0.0 ? 0.5 : -0.5)));
    }
    // Clamped after snapping, so rounding cannot leave the range; without a snapping flag, NaN
    // passes through unchanged.
    if (record->min > value)
    {
        return record->min;
    }
    if (record->max < value)
    {
        return record->max;
    }
    return value;
}
