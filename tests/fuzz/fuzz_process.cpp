// Process calls built from the fuzz input, with state loads, saves and reactivations between
// them.
//
// Input:
//     rate u8         host sample rate, an index into kRates
//     setup u8        bit 0 input bus active, bit 1 output bus active, bit 2 no setupProcessing,
//                     bit 3 then a setupProcessing with a rate the engine is not defined for,
//                     the next u8 an index into kBadRates: refused, nothing stored
//     then at most kMaxOps operations, each an opcode u8 (modulo 16):
//     0..11  process: samples u8 (low 2 bits: 0..63 / up to 4096 from a u16 / negative /
//            4096 to 12288 from a u16), layout u8 (bits 0-1 input buses 0, 1, 2 or -1; bits
//            2-3 output buses likewise; bit 4 null input bus array; bit 5 null output bus
//            array; bit 6 the first output channel is the first input channel; bit 7 no
//            parameter changes), one u8 per bus (bits 0-1 channels 0, 1, 2 or -1; bit 2 null
//            channel array; bit 3 channel 0 null; bit 4 channel 1 null), signal u8 (bits 0-1
//            silence / noise from the next 16 bytes / constant / impulse; bits 2-3 level 1,
//            1e-38 (subnormal results), 1000 or 1e30), fp u8 (bits 0-3 the caller's
//            flush-to-zero, denormals-are-zero and rounding mode; bits 4-5 the sample size the
//            data says: 32-bit, 64-bit (the channels then hold doubles), or the undefined 2 or
//            -1), then the parameter changes: count u8 (0..4
//            queues; bit 7: the list misreports its count as the next i8), and per queue a u8
//            (bit 0 null entry; bits 1-2 Drive, Tone, Volume or a u32 id; bit 3 misreported
//            point count, the next i8; bits 4-5 the index of a point whose getPoint fails,
//            none for 0), points u8 (0..4), and per point an offset u8 (0 / inside the block /
//            numSamples - 1 / any i32) and a value u8 (in 0..1 / any double / above 1 /
//            below 0) with the bytes they need
//     12     setState with the next 12 bytes as the image
//     13     getState
//     14, 15 setActive(false), bus activation from the next u8 as above, setActive(true)
//
// Properties: no crash and no read or write outside what the host gave (every host buffer
// has guard zones, poisoned for AddressSanitizer and checked for their pattern afterwards);
// input channels keep their samples; every output channel is either untouched or fully
// written with finite samples, all zeros while processing is disabled or the block is not of
// 32-bit samples (nothing written at all for an undefined size), and the first output
// channel is written whenever it and the first input channel exist; flush-to-zero and
// denormals-are-zero are set whenever a parameter queue is read, and the caller's control
// register comes back bit for bit (x86-64); every parameter value stays within 0..100;
// every saved image holds values within 0..100.
#include "binding/vst3/host_objects.h"
#include "binding/vst3/processor.h"
#include "fuzz_common.h"
#include "fuzz_guarded.h"
#include "host/fp_control.h"
#include "params/parameters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

namespace
{

constexpr double kRates[] = {8000.0,  11025.0, 16000.0, 22050.0,  32000.0,  44100.0,
                             48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0};
// Rates setupProcessing must refuse: not finite and positive, or outside 160 Hz to 1e8 Hz.
constexpr double kBadRates[] = {0.0,
                                -0.0,
                                -48000.0,
                                __builtin_nan(""),
                                __builtin_inf(),
                                -__builtin_inf(),
                                1e300,
                                1e-300,
                                4e38,
                                1.0,
                                100.0,
                                159.99,
                                1.8e8,
                                3.4e38};
constexpr int kMaxOps = 48;
constexpr int64_t kMaxSamplesPerInput = 1 << 15;

int32_t busCount(uint8_t bits)
{
    static constexpr int32_t kCounts[4] = {0, 1, 2, -1};
    return kCounts[bits & 3u];
}

// ---- the floating-point mode (MXCSR: the caller's modes are chosen, and checked, on x86-64)

bool fpModesSet()
{
#if defined(__x86_64__)
    return fpFlushModesSet();
#else
    return true;
#endif
}

struct fpWatch
{
    int32_t reads = 0;
    int32_t readsWithoutModes = 0;
};

void onGetPoint(void* user, int32_t index)
{
    (void)index;
    auto* watch = static_cast<fpWatch*>(user);
    ++watch->reads;
    if (!fpModesSet())
    {
        ++watch->readsWithoutModes;
    }
}

// ---- one fuzzed process call

struct bus
{
    int32_t channels = 0;
    bool nullArray = false;
    std::vector<float*> pointers;
};

struct instance
{
    Vst3_IComponent* component = nullptr;
    Vst3_IAudioProcessor* audio = nullptr;
    bool inputActive = false;
    bool outputActive = false;
    bool enabled = false;
    int64_t samplesSoFar = 0;

    pluginInstance* record() { return reinterpret_cast<pluginInstance*>(component); }
};

int32_t readSampleCount(fuzzInput& in, instance& inst)
{
    const uint8_t kind = in.u8();
    int32_t n = 0;
    switch (kind & 3u)
    {
    case 0:
        n = kind >> 2;
        break;
    case 1:
        n = in.u16() % 4097;
        break;
    case 2:
        n = -static_cast<int32_t>(kind >> 2) - 1;
        break;
    default:
        n = 4096 + in.u16() % 8193;
        break;
    }
    // Keep one input fast: once it has asked for many samples, only short blocks follow.
    if (n > 0 && inst.samplesSoFar + n > kMaxSamplesPerInput)
    {
        n %= 64;
    }
    if (n > 0)
    {
        inst.samplesSoFar += n;
    }
    return n;
}

void fillSignal(fuzzInput& in, float* x, size_t n)
{
    const uint8_t kind = in.u8();
    // Up to 1e30, which the engine takes as its input limit, 1e8 (fuzz_samples feeds every
    // other float pattern).
    static constexpr float kLevels[4] = {1.0f, 1e-38f, 1000.0f, 1e30f};
    const float level = kLevels[(kind >> 2) & 3u];
    switch (kind & 3u)
    {
    case 0:
        std::fill(x, x + n, 0.0f);
        break;
    case 1:
    {
        int16_t noise[16];
        for (int16_t& v : noise)
        {
            v = static_cast<int16_t>(in.u16());
        }
        for (size_t i = 0; i < n; ++i)
        {
            x[i] = static_cast<float>(noise[i % 16]) * (level / 32768.0f);
        }
        break;
    }
    case 2:
        std::fill(x, x + n,
                  static_cast<float>(static_cast<int16_t>(in.u16())) * (level / 32768.0f));
        break;
    default:
    {
        std::fill(x, x + n, 0.0f);
        const uint16_t at = in.u16();
        if (n > 0)
        {
            x[at % n] = level;
        }
        break;
    }
    }
}

double readPointValue(fuzzInput& in, uint8_t kind)
{
    switch (kind & 3u)
    {
    case 0:
        return static_cast<double>(in.u16()) / 65535.0;
    case 1:
        return in.f64Bits();
    case 2:
        return 1.0 + static_cast<double>(in.u8()) / 64.0;
    default:
        return -static_cast<double>(in.u8()) / 64.0;
    }
}

int32_t readPointOffset(fuzzInput& in, uint8_t kind, int32_t numSamples)
{
    switch (kind & 3u)
    {
    case 0:
        return 0;
    case 1:
        return numSamples > 0 ? static_cast<int32_t>(in.u16() % static_cast<uint32_t>(numSamples))
                              : 0;
    case 2:
        return numSamples - 1;
    default:
        return static_cast<int32_t>(in.u32());
    }
}

void checkParameterValues(instance& inst)
{
    const pluginInstance* p = inst.record();
    for (size_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        FUZZ_CHECK(p->paramValues[i] >= 0.0f && p->paramValues[i] <= 100.0f);
        FUZZ_CHECK(p->paramValuesShared[i] >= 0.0f && p->paramValuesShared[i] <= 100.0f);
    }
}

// After a block of another sample size than 32 bits: no guard touched, every 32-bit buffer as
// it was (inputs hold their signal, outputs still marked), the double inputs unchanged, and
// each double output either untouched or, for 64-bit samples, all zeros; for 64-bit samples
// every output channel the host made reachable is silenced, enabled or not.
void checkWideBlock(Vst3_int32 sampleSize,
                    size_t length,
                    bool nullOutputArray,
                    const float* aliased,
                    const std::vector<float>& aliasedBefore,
                    const std::vector<bus>& inputs,
                    const std::vector<bus>& outputs,
                    std::deque<guardedBuffer>& wideBuffers,
                    const std::vector<std::vector<double*>>& wideChannels,
                    const std::vector<std::vector<double>>& wideInputCopies)
{
    for (guardedBuffer& b : wideBuffers)
    {
        FUZZ_CHECK(b.guardsIntact());
    }
    for (const bus& b : outputs)
    {
        for (const float* ch : b.pointers)
        {
            // An output channel that is the first input's buffer (in place) holds the input's
            // signal, which must be as it was.
            if (ch != nullptr && ch == aliased)
            {
                FUZZ_CHECK(length == 0 ||
                           std::memcmp(aliasedBefore.data(), ch, length * sizeof(float)) == 0);
                continue;
            }
            for (size_t i = 0; ch != nullptr && i < length; ++i)
            {
                FUZZ_CHECK(std::bit_cast<uint32_t>(ch[i]) == kUntouchedBits);
            }
        }
    }
    size_t k = 0;
    size_t copy = 0;
    for (size_t bi = 0; bi < inputs.size(); ++bi, ++k)
    {
        for (const double* ch : wideChannels[k])
        {
            if (ch != nullptr)
            {
                const std::vector<double>& before = wideInputCopies[copy++];
                FUZZ_CHECK(length == 0 ||
                           std::memcmp(before.data(), ch, length * sizeof(double)) == 0);
            }
        }
    }
    for (size_t bi = 0; bi < outputs.size(); ++bi, ++k)
    {
        const bool reachable = !nullOutputArray && !outputs[bi].nullArray;
        for (const double* ch : wideChannels[k])
        {
            if (ch == nullptr || length == 0)
            {
                continue;
            }
            const auto* words = reinterpret_cast<const float*>(ch);
            size_t untouched = 0;
            size_t zeros = 0;
            for (size_t i = 0; i < 2 * length; ++i)
            {
                untouched += std::bit_cast<uint32_t>(words[i]) == kUntouchedBits ? 1u : 0u;
                zeros += std::bit_cast<uint32_t>(words[i]) == 0u ? 1u : 0u;
            }
            if (sampleSize == Vst3_kSample64 && reachable)
            {
                FUZZ_CHECK(zeros == 2 * length);
            }
            else
            {
                FUZZ_CHECK(untouched == 2 * length);
            }
        }
    }
}

void fuzzProcess(fuzzInput& in, instance& inst)
{
    const int32_t numSamples = readSampleCount(in, inst);
    const size_t length = numSamples > 0 ? static_cast<size_t>(numSamples) : 0;
    const uint8_t layout = in.u8();
    const int32_t numInputs = busCount(layout);
    const int32_t numOutputs = busCount(layout >> 2);
    const bool nullInputArray = (layout & 16u) != 0;
    const bool nullOutputArray = (layout & 32u) != 0;
    const bool inPlace = (layout & 64u) != 0;
    const bool noChanges = (layout & 128u) != 0;

    // Buses and their channels; every channel gets its own guarded buffer.
    std::deque<guardedBuffer> buffers;
    std::vector<bus> inputs(numInputs > 0 ? static_cast<size_t>(numInputs) : 0);
    std::vector<bus> outputs(numOutputs > 0 ? static_cast<size_t>(numOutputs) : 0);
    auto makeBus = [&](bus& b)
    {
        const uint8_t bits = in.u8();
        b.channels = busCount(bits);
        b.nullArray = (bits & 4u) != 0;
        for (int32_t c = 0; c < b.channels; ++c)
        {
            if ((c == 0 && (bits & 8u) != 0) || (c == 1 && (bits & 16u) != 0))
            {
                b.pointers.push_back(nullptr);
            }
            else
            {
                buffers.emplace_back(length);
                b.pointers.push_back(buffers.back().data());
            }
        }
    };
    for (bus& b : inputs)
    {
        makeBus(b);
    }
    for (bus& b : outputs)
    {
        makeBus(b);
    }

    // Input samples and their copies; output samples marked as not written.
    for (bus& b : inputs)
    {
        for (float* ch : b.pointers)
        {
            if (ch != nullptr)
            {
                fillSignal(in, ch, length);
            }
        }
    }
    const bool firstInputExists = !inputs.empty() && !nullInputArray && !inputs[0].nullArray &&
                                  inputs[0].channels > 0 && inputs[0].pointers[0] != nullptr;
    const bool firstOutputExists = !outputs.empty() && !nullOutputArray && !outputs[0].nullArray &&
                                   outputs[0].channels > 0 && outputs[0].pointers[0] != nullptr;
    const bool aliased = inPlace && firstInputExists && firstOutputExists;
    if (aliased)
    {
        outputs[0].pointers[0] = inputs[0].pointers[0];
    }
    for (bus& b : outputs)
    {
        for (float* ch : b.pointers)
        {
            if (ch != nullptr && !(aliased && ch == inputs[0].pointers[0]))
            {
                std::fill(ch, ch + length, std::bit_cast<float>(kUntouchedBits));
            }
        }
    }
    std::vector<std::vector<float>> inputCopies;
    for (bus& b : inputs)
    {
        for (float* ch : b.pointers)
        {
            inputCopies.emplace_back(ch != nullptr ? std::vector<float>(ch, ch + length)
                                                   : std::vector<float>());
        }
    }

    // The host's bus records. A negative count comes with an array of no entries.
    std::vector<Vst3_AudioBusBuffers> inputRecords(inputs.size());
    std::vector<Vst3_AudioBusBuffers> outputRecords(outputs.size());
    auto fillRecords = [](std::vector<bus>& buses, std::vector<Vst3_AudioBusBuffers>& records)
    {
        for (size_t i = 0; i < buses.size(); ++i)
        {
            records[i].numChannels = buses[i].channels;
            records[i].silenceFlags = 0;
            records[i].channelBuffers32 = buses[i].nullArray ? nullptr : buses[i].pointers.data();
        }
    };
    fillRecords(inputs, inputRecords);
    fillRecords(outputs, outputRecords);
    std::unique_ptr<Vst3_AudioBusBuffers[]> noBuses(new Vst3_AudioBusBuffers[0]);

    // The caller's floating-point mode.
    const uint8_t fp = in.u8();
    static constexpr Vst3_int32 kSampleSizes[4] = {Vst3_kSample32, Vst3_kSample64, 2, -1};
    const Vst3_int32 sampleSize = kSampleSizes[(fp >> 4) & 3u];
    const bool narrow = sampleSize == Vst3_kSample32;

    // Blocks of another sample size: every channel gets a guarded buffer of doubles instead
    // (inputs holding the same signal, outputs marked as not written), and the 32-bit buffers
    // above stay as they are, to show that nothing reads or writes them.
    std::deque<guardedBuffer> wideBuffers;
    std::vector<std::vector<double*>> wideChannels;
    std::vector<std::vector<double>> wideInputCopies;
    if (!narrow)
    {
        for (std::vector<bus>* buses : {&inputs, &outputs})
        {
            for (bus& b : *buses)
            {
                wideChannels.emplace_back();
                for (float* ch : b.pointers)
                {
                    if (ch == nullptr)
                    {
                        wideChannels.back().push_back(nullptr);
                        continue;
                    }
                    wideBuffers.emplace_back(2 * length);
                    auto* wide = reinterpret_cast<double*>(wideBuffers.back().data());
                    const bool isInput = buses == &inputs;
                    for (size_t i = 0; i < length; ++i)
                    {
                        wide[i] = static_cast<double>(ch[i]);
                    }
                    if (!isInput)
                    {
                        std::fill(wideBuffers.back().data(), wideBuffers.back().data() + 2 * length,
                                  std::bit_cast<float>(kUntouchedBits));
                    }
                    else
                    {
                        wideInputCopies.emplace_back(wide, wide + length);
                    }
                    wideChannels.back().push_back(wide);
                }
            }
        }
    }
#if defined(__x86_64__)
    const uint64_t fuzzerCsr = fpControlRead();
    const uint64_t callerCsr = (fuzzerCsr & ~(kFpFlushBits | (3u << kFpRoundingShift))) |
                               ((fp & 1u) != 0 ? (1u << 15) : 0u) | // FTZ
                               ((fp & 2u) != 0 ? (1u << 6) : 0u) |  // DAZ
                               ((static_cast<uint64_t>(fp >> 2) & 3u) << kFpRoundingShift);
#else
    (void)fp;
#endif

    // The parameter changes.
    fpWatch watch;
    std::deque<hostParamQueue> queues;
    hostParamChanges changes;
    const uint8_t queueByte = in.u8();
    const int queueCount = static_cast<int>((queueByte & 0x7Fu) % 5u);
    if ((queueByte & 0x80u) != 0)
    {
        changes.overrideCount = true;
        changes.count = static_cast<int8_t>(in.u8());
    }
    for (int q = 0; q < queueCount; ++q)
    {
        const uint8_t bits = in.u8();
        if ((bits & 1u) != 0)
        {
            changes.queues.push_back(nullptr);
            continue;
        }
        static constexpr Vst3_ParamID kIds[3] = {PARAMETER_ID_DRIVE, PARAMETER_ID_TONE,
                                                 PARAMETER_ID_VOLUME};
        const uint32_t which = (bits >> 1) & 3u;
        queues.emplace_back();
        hostParamQueue& queue = queues.back();
        queue.id = which < 3 ? kIds[which] : in.u32();
        if ((bits & 8u) != 0)
        {
            queue.overrideCount = true;
            queue.count = static_cast<int8_t>(in.u8());
        }
        queue.failPoint = static_cast<int32_t>((bits >> 4) & 3u) - 1;
        queue.onGetPoint = onGetPoint;
        queue.onGetPointUser = &watch;
        const int points = static_cast<int>(in.u8() % 5u);
        for (int k = 0; k < points; ++k)
        {
            const uint8_t kinds = in.u8();
            const int32_t offset = readPointOffset(in, kinds, numSamples);
            const double value = readPointValue(in, kinds >> 2);
            queue.points.push_back({offset, value});
        }
        changes.queues.push_back(queue.queue());
    }

    Vst3_ProcessData data{};
    data.processMode = Vst3_kRealtime;
    data.symbolicSampleSize = sampleSize;
    if (!narrow)
    {
        size_t k = 0;
        for (auto* records : {&inputRecords, &outputRecords})
        {
            const std::vector<bus>& buses = records == &inputRecords ? inputs : outputs;
            for (size_t i = 0; i < records->size(); ++i, ++k)
            {
                (*records)[i].channelBuffers64 =
                    buses[i].nullArray ? nullptr : wideChannels[k].data();
            }
        }
    }
    data.numSamples = numSamples;
    data.numInputs = numInputs;
    data.numOutputs = numOutputs;
    data.inputs = nullInputArray || numInputs == 0 ? nullptr
                  : numInputs < 0                  ? noBuses.get()
                                                   : inputRecords.data();
    data.outputs = nullOutputArray || numOutputs == 0 ? nullptr
                   : numOutputs < 0                   ? noBuses.get()
                                                      : outputRecords.data();
    data.inputParameterChanges = noChanges ? nullptr : changes.changes();

#if defined(__x86_64__)
    fpControlWrite(callerCsr);
#endif
    const Vst3_tresult result = inst.audio->vtbl->process(inst.audio, &data);
#if defined(__x86_64__)
    const uint64_t returnedCsr = fpControlRead();
    fpControlWrite(fuzzerCsr);
    FUZZ_CHECK((returnedCsr & ~kFpFlagBits) == (callerCsr & ~kFpFlagBits));
#endif
    FUZZ_CHECK(result == Vst3_kResultOk);
    FUZZ_CHECK(watch.readsWithoutModes == 0);

    for (guardedBuffer& b : buffers)
    {
        FUZZ_CHECK(b.guardsIntact());
    }
    if (!narrow)
    {
        checkWideBlock(sampleSize, length, nullOutputArray,
                       aliased ? inputs[0].pointers[0] : nullptr,
                       aliased ? inputCopies[0] : std::vector<float>(), inputs, outputs,
                       wideBuffers, wideChannels, wideInputCopies);
        checkParameterValues(inst);
        return;
    }
    size_t copy = 0;
    for (bus& b : inputs)
    {
        for (float* ch : b.pointers)
        {
            const std::vector<float>& before = inputCopies[copy++];
            const bool overwritten = aliased && ch == outputs[0].pointers[0];
            if (ch != nullptr && !overwritten && length > 0)
            {
                FUZZ_CHECK(std::memcmp(before.data(), ch, length * sizeof(float)) == 0);
            }
        }
    }
    for (size_t bi = 0; bi < outputs.size(); ++bi)
    {
        for (size_t c = 0; c < outputs[bi].pointers.size(); ++c)
        {
            const float* ch = outputs[bi].pointers[c];
            if (ch == nullptr || length == 0)
            {
                continue;
            }
            const bool first = bi == 0 && c == 0;
            const bool reachable = !nullOutputArray && !outputs[bi].nullArray;
            size_t untouched = 0;
            size_t zeros = 0;
            for (size_t i = 0; i < length; ++i)
            {
                if (std::bit_cast<uint32_t>(ch[i]) == kUntouchedBits)
                {
                    ++untouched;
                }
                else
                {
                    FUZZ_CHECK(std::isfinite(ch[i]));
                    zeros += ch[i] == 0.0f ? 1 : 0;
                }
            }
            FUZZ_CHECK(untouched == 0 || untouched == length);
            if (!inst.enabled && reachable)
            {
                FUZZ_CHECK(zeros == length);
            }
            if (inst.enabled && first && firstInputExists && firstOutputExists)
            {
                FUZZ_CHECK(untouched == 0);
            }
        }
    }
    checkParameterValues(inst);
}

void fuzzSetState(fuzzInput& in, instance& inst)
{
    fuzzStream s;
    for (int i = 0; i < 12; ++i)
    {
        s.data.push_back(in.u8());
    }
    const Vst3_tresult r = inst.component->vtbl->setState(inst.component, s.stream());
    FUZZ_CHECK(r == Vst3_kResultOk || r == Vst3_kResultFalse);
    checkParameterValues(inst);
}

void fuzzGetState(instance& inst)
{
    fuzzStream s;
    FUZZ_CHECK(inst.component->vtbl->getState(inst.component, s.stream()) == Vst3_kResultOk);
    FUZZ_CHECK(s.data.size() == 12);
    float values[3];
    std::memcpy(values, s.data.data(), sizeof values);
    for (float v : values)
    {
        FUZZ_CHECK(v >= 0.0f && v <= 100.0f);
    }
}

void activate(instance& inst, uint8_t buses)
{
    inst.inputActive = (buses & 1u) != 0;
    inst.outputActive = (buses & 2u) != 0;
    FUZZ_CHECK(inst.component->vtbl->activateBus(inst.component, Vst3_kAudio, Vst3_kInput, 0,
                                                 inst.inputActive ? 1 : 0) == Vst3_kResultOk);
    FUZZ_CHECK(inst.component->vtbl->activateBus(inst.component, Vst3_kAudio, Vst3_kOutput, 0,
                                                 inst.outputActive ? 1 : 0) == Vst3_kResultOk);
    FUZZ_CHECK(inst.component->vtbl->setActive(inst.component, 1) == Vst3_kResultOk);
    inst.enabled = inst.inputActive && inst.outputActive;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzInput in(data, size);
    instance inst;
    inst.component = fuzzCreateProcessor();
    inst.audio = fuzzAudioProcessor(inst.component);
    FUZZ_CHECK(inst.component->vtbl->initialize(inst.component, nullptr) == Vst3_kResultOk);

    const double rate = kRates[in.u8() % (sizeof kRates / sizeof kRates[0])];
    const uint8_t setupBits = in.u8();
    if ((setupBits & 4u) == 0)
    {
        Vst3_ProcessSetup setup{Vst3_kRealtime, Vst3_kSample32, 4096, rate};
        FUZZ_CHECK(inst.audio->vtbl->setupProcessing(inst.audio, &setup) == Vst3_kResultOk);
    }
    if ((setupBits & 8u) != 0)
    {
        const float stored = inst.record()->sampleRate;
        const double bad = kBadRates[in.u8() % (sizeof kBadRates / sizeof kBadRates[0])];
        Vst3_ProcessSetup setup{Vst3_kRealtime, Vst3_kSample32, 4096, bad};
        FUZZ_CHECK(inst.audio->vtbl->setupProcessing(inst.audio, &setup) == Vst3_kInvalidArgument);
        FUZZ_CHECK(std::bit_cast<uint32_t>(inst.record()->sampleRate) ==
                   std::bit_cast<uint32_t>(stored));
    }
    activate(inst, setupBits);

    for (int op = 0; op < kMaxOps && !in.empty(); ++op)
    {
        const uint8_t code = in.u8() % 16u;
        if (code < 12)
        {
            fuzzProcess(in, inst);
        }
        else if (code == 12)
        {
            fuzzSetState(in, inst);
        }
        else if (code == 13)
        {
            fuzzGetState(inst);
        }
        else
        {
            FUZZ_CHECK(inst.component->vtbl->setActive(inst.component, 0) == Vst3_kResultOk);
            activate(inst, in.u8());
        }
    }

    FUZZ_CHECK(inst.component->vtbl->setActive(inst.component, 0) == Vst3_kResultOk);
    FUZZ_CHECK(inst.component->vtbl->terminate(inst.component) == Vst3_kResultOk);
    inst.audio->vtbl->release(inst.audio);
    FUZZ_CHECK(inst.component->vtbl->release(inst.component) == 0);
    return 0;
}
