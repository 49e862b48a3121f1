#include "binding/vst3/intake.h"

#include "params/parameters.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sched.h>
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

static_assert(PLUGIN_PARAMETER_COUNT == PARAMETER_COUNT, "the engine takes every parameter");

namespace
{

uint8_t lockExchange(uint8_t* lock, uint8_t value)
{
#if defined(_MSC_VER) && !defined(__clang__)
    return static_cast<uint8_t>(
        _InterlockedExchange8(reinterpret_cast<volatile char*>(lock), static_cast<char>(value)));
#else
    return __atomic_exchange_n(lock, value, __ATOMIC_SEQ_CST);
#endif
}

uint8_t flagLoad(const uint8_t* flag)
{
#if defined(_MSC_VER) && !defined(__clang__)
    // A volatile byte read is an acquire load on the processors MSVC targets here.
    return *reinterpret_cast<const volatile uint8_t*>(flag);
#else
    return __atomic_load_n(flag, __ATOMIC_ACQUIRE);
#endif
}

void yieldProcessor()
{
#if defined(_WIN32)
    SwitchToThread();
#else
    sched_yield();
#endif
}

} // namespace

bool shareLockTry(pluginInstance* p)
{
    return lockExchange(&p->shareLock, 1) == 0;
}

void shareLockAcquire(pluginInstance* p)
{
    while (!shareLockTry(p))
    {
        yieldProcessor();
    }
}

void shareLockFree(pluginInstance* p)
{
    lockExchange(&p->shareLock, 0);
}

void engineInSyncStore(pluginInstance* p, uint8_t value)
{
#if defined(_MSC_VER) && !defined(__clang__)
    lockExchange(&p->engineInSync, value);
#else
    __atomic_store_n(&p->engineInSync, value, __ATOMIC_RELEASE);
#endif
}

// Brings paramValues, paramValuesShared and the engine back into agreement; the caller holds
// the lock. A load wins over every change the audio thread made meanwhile; otherwise the
// changes made while a save or load held the lock go to the shared copy and the engine.
void catchUpEngine(pluginInstance* p)
{
    if (p->engineInSync == 0)
    {
        if (p->stateLoaded != 0)
        {
            for (size_t i = 0; i < PARAMETER_COUNT; ++i)
            {
                p->paramValues[i] = p->paramValuesShared[i];
                plugin_set_parameter(&p->plugin, parameterInData[i].index, p->paramValues[i]);
            }
        }
        else
        {
            for (size_t i = 0; i < PARAMETER_COUNT; ++i)
            {
                // A NaN on either side counts as a difference.
                if (!(p->paramValues[i] == p->paramValuesShared[i]))
                {
                    p->paramValuesShared[i] = p->paramValues[i];
                    plugin_set_parameter(&p->plugin, parameterInData[i].index, p->paramValues[i]);
                }
            }
        }
    }
    engineInSyncStore(p, 1);
    p->stateLoaded = 0;
}

void processParams(pluginInstance* p, const Vst3_ProcessData* data, bool before)
{
    Vst3_IParameterChanges* changes = data->inputParameterChanges;
    const Vst3_int32 queues = changes != nullptr ? changes->vtbl->getParameterCount(changes) : 0;
    // A pass with no queue and nothing to catch up would take the lock only to free it again:
    // it is skipped. engineInSync is cleared, under the lock, by every save and load, before
    // they free it, so a pass that reads it set either comes before that (and a lock attempt
    // would have failed or found nothing to do) or after the last catch-up. Hosts send no
    // change list, or an empty one, for most blocks; the two exchanges then cost nothing.
    if (queues <= 0 && flagLoad(&p->engineInSync) != 0)
    {
        return;
    }
    const bool locked = shareLockTry(p);
    if (locked)
    {
        catchUpEngine(p);
    }
    for (Vst3_int32 q = 0; q < queues; ++q)
    {
        Vst3_IParamValueQueue* queue = changes->vtbl->getParameterData(changes, q);
        if (queue == nullptr)
        {
            continue;
        }
        const Vst3_int32 points = queue->vtbl->getPointCount(queue);
        if (points <= 0)
        {
            continue;
        }
        // Before the block only a point at offset 0 is due; after it, the last point if it lies
        // later in the block, which then takes effect from the next block on.
        Vst3_int32 offset = -1;
        Vst3_ParamValue normalized = 0.0;
        if (queue->vtbl->getPoint(queue, before ? 0 : points - 1, &offset, &normalized) !=
                Vst3_kResultOk ||
            (before ? offset != 0 : offset <= 0))
        {
            continue;
        }
        const size_t position = parameterFind(queue->vtbl->getParameterId(queue));
        if (position == PARAMETER_NOT_FOUND)
        {
            continue;
        }
        // A NaN would pass the clamp and leave the engine's output NaN for the rest of the
        // activation: such a point is dropped.
        if (normalized != normalized)
        {
            continue;
        }
        const size_t d = parameterInfoToDataIndex[position];
        const parameterData* record = &parameterInData[d];
        const double plain =
            parameterSnapAndClamp(record, parameterPlainFromNormalized(record, normalized));
        if (plain == static_cast<double>(p->paramValues[d]))
        {
            continue;
        }
        const float value = static_cast<float>(plain);
        p->paramValues[d] = value;
        if (locked)
        {
            p->paramValuesShared[d] = value;
            plugin_set_parameter(&p->plugin, record->index, value);
        }
    }

    if (locked)
    {
        shareLockFree(p);
    }
}
