// The LV2 instance driven through its descriptor from the fuzz input: instantiate at any rate
// with or without the host's log, ports connected in any order, to anything, or not at all,
// control values of every kind, runs of any length in place or not, activations between them.
//
// Input:
//     rate u8         0..11 an index into kRates (good and bad rates), above: the next 8 bytes
//                     as a double
//     features u8     bit 0 log, bit 1 urid map, bit 2 an entry with a null URI first, bit 3
//                     no feature array at all
//     then at most kMaxOps operations, each an opcode u8 (modulo 8):
//     0..2  run: length u8 (low 2 bits: 0..63 / a u16 up to 20000 / 0 / 1), layout u8 (low 2
//           bits: separate buffers / in place / no input / no output; bit 2 both missing),
//           signal u8 (low 2 bits silence / noise from the next 16 bytes / a constant / bad
//           samples; bits 2-3 level 1, 1e-38, 1000, 1e30)
//     3     connect: port u8 (0..7, or above: the next u32), target u8 (low 2 bits: the control
//           slot of the port's own number / null / a decoy buffer / the other control array)
//     4     controls: for Drive, Tone, Volume a kind u8 (low 2 bits: 0..100 from the next u8 /
//           the next 4 bytes as a float / -1000 or 1000 / NaN or an infinity)
//     5     activate
//     6     deactivate
//     7     activate, then a run of 0 samples
//
// Properties: a refused rate gives no instance, an accepted one always does; nothing outside
// what the host gave is read or written (guard zones, poisoned for AddressSanitizer and
// checked afterwards; a decoy buffer connected to an out-of-range port keeps its pattern);
// the input of a run out of place keeps its samples; with an output and an input the whole
// output is written and finite, whatever the input held (NaN, infinities, 1e30); with an
// output and no input it is all zeros; with no output nothing is written;
// a run of 0 writes nothing; the values the instance keeps stay within 0..100.
#include "binding/lv2/lv2_plugin.h"
#include "fuzz_common.h"
#include "fuzz_guarded.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <limits>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <memory>

namespace
{

constexpr double kRates[] = {44100.0,
                             48000.0,
                             96000.0,
                             8000.0,
                             768000.0,
                             7999.0,
                             768001.0,
                             0.0,
                             -48000.0,
                             1e300,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
constexpr int kMaxOps = 48;
constexpr size_t kMaxSamplesPerInput = 1 << 16;

int logCalls = 0;

int fuzzLogPrintf(LV2_Log_Handle, LV2_URID, const char*, ...)
{
    ++logCalls;
    return 0;
}

int fuzzLogVprintf(LV2_Log_Handle, LV2_URID, const char*, va_list)
{
    ++logCalls;
    return 0;
}

LV2_URID fuzzMap(LV2_URID_Map_Handle, const char*)
{
    return 7;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzInput in(data, size);
    const uint8_t rateKind = in.u8();
    const double rate = rateKind < std::size(kRates) ? kRates[rateKind] : in.f64Bits();
    const uint8_t featureBits = in.u8();

    LV2_Log_Log log{nullptr, fuzzLogPrintf, fuzzLogVprintf};
    LV2_URID_Map map{nullptr, fuzzMap};
    const LV2_Feature nullUri{nullptr, nullptr};
    const LV2_Feature logFeature{LV2_LOG__log, &log};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[4] = {};
    size_t f = 0;
    if ((featureBits & 4) != 0)
    {
        features[f++] = &nullUri;
    }
    if ((featureBits & 1) != 0)
    {
        features[f++] = &logFeature;
    }
    if ((featureBits & 2) != 0)
    {
        features[f++] = &mapFeature;
    }

    const LV2_Descriptor* d = &lv2OverdriveDescriptor;
    logCalls = 0;
    LV2_Handle h = d->instantiate(d, rate, "/fuzz/", (featureBits & 8) != 0 ? nullptr : features);
    const bool accepted = plugin_host_rate_supported(rate);
    FUZZ_CHECK((h != nullptr) == accepted);
    if (h == nullptr)
    {
        FUZZ_CHECK(logCalls == ((featureBits & 3) == 3 && (featureBits & 8) == 0 ? 1 : 0));
        return 0;
    }
    auto* instance = static_cast<lv2Instance*>(h);

    float controls[2][3] = {{0.0f, 50.0f, 100.0f}, {0.0f, 50.0f, 100.0f}};
    guardedBuffer decoy(64, 0x3F800000u); // 1.0f
    for (uint32_t p = 0; p < 3; ++p)
    {
        d->connect_port(h, LV2_PORT_FIRST_CONTROL + p, &controls[0][p]);
    }
    size_t samples = 0;

    for (int op = 0; op < kMaxOps && !in.empty(); ++op)
    {
        const uint8_t code = in.u8() % 8;
        if (code <= 2)
        {
            const uint8_t lengthKind = in.u8();
            size_t n = 0;
            switch (lengthKind & 3)
            {
            case 0:
                n = static_cast<size_t>(lengthKind >> 2);
                break;
            case 1:
                n = static_cast<size_t>(in.u16() % 20001u);
                break;
            case 2:
                n = 0;
                break;
            default:
                n = 1;
                break;
            }
            if (samples + n > kMaxSamplesPerInput)
            {
                n = 0;
            }
            samples += n;
            const uint8_t layout = in.u8();
            const uint8_t signal = in.u8();
            const float levels[4] = {1.0f, 1e-38f, 1000.0f, 1e30f};
            const float level = levels[(signal >> 2) & 3];
            guardedBuffer input(n, 0);
            guardedBuffer output(n);
            uint8_t noise[16] = {};
            if ((signal & 3) == 1)
            {
                for (uint8_t& b : noise)
                {
                    b = in.u8();
                }
            }
            const float bad[6] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  3e38f,
                                  -1e30f,
                                  0.5f};
            for (size_t i = 0; i < n; ++i)
            {
                float x = 0.0f;
                switch (signal & 3)
                {
                case 0:
                    x = 0.0f;
                    break;
                case 1:
                    x = (static_cast<float>(noise[i % 16]) / 127.5f - 1.0f) * level;
                    break;
                case 2:
                    x = 0.5f * level;
                    break;
                default:
                    x = bad[i % 6];
                    break;
                }
                input.data()[i] = x;
            }
            const bool inPlace = (layout & 3) == 1;
            const bool noInput = (layout & 3) == 2 || (layout & 4) != 0;
            const bool noOutput = (layout & 3) == 3 || (layout & 4) != 0;
            float* out = noOutput ? nullptr : (inPlace ? input.data() : output.data());
            const float* from = noInput ? nullptr : input.data();
            if (inPlace && !noInput && !noOutput)
            {
                from = out;
            }
            d->connect_port(h, LV2_PORT_AUDIO_IN, const_cast<float*>(from));
            d->connect_port(h, LV2_PORT_AUDIO_OUT, out);
            std::vector<uint32_t> before(n);
            for (size_t i = 0; i < n; ++i)
            {
                before[i] = std::bit_cast<uint32_t>(input.data()[i]);
            }
            d->run(h, static_cast<uint32_t>(n));
            FUZZ_CHECK(input.guardsIntact());
            FUZZ_CHECK(output.guardsIntact());
            for (size_t i = 0; i < n; ++i)
            {
                const uint32_t got = std::bit_cast<uint32_t>(output.data()[i]);
                if (!inPlace || noOutput || noInput)
                {
                    FUZZ_CHECK(std::bit_cast<uint32_t>(input.data()[i]) == before[i]);
                }
                if (noOutput || inPlace)
                {
                    FUZZ_CHECK(got == kUntouchedBits);
                }
                else if (noInput)
                {
                    FUZZ_CHECK(got == 0u);
                }
                else
                {
                    FUZZ_CHECK(got != kUntouchedBits);
                    FUZZ_CHECK(std::isfinite(output.data()[i]));
                }
                if (inPlace && !noOutput && !noInput)
                {
                    FUZZ_CHECK(std::isfinite(input.data()[i]));
                }
            }
            for (size_t p = 0; p < PARAMETER_COUNT; ++p)
            {
                FUZZ_CHECK(instance->values[p] >= 0.0f && instance->values[p] <= 100.0f);
            }
            // The buffers go: no port may keep pointing at them.
            d->connect_port(h, LV2_PORT_AUDIO_IN, nullptr);
            d->connect_port(h, LV2_PORT_AUDIO_OUT, nullptr);
        }
        else if (code == 3)
        {
            const uint8_t portByte = in.u8();
            const uint32_t port = portByte < 8 ? portByte : in.u32();
            const uint8_t target = in.u8() & 3;
            void* where = nullptr;
            const bool control = port >= LV2_PORT_FIRST_CONTROL && port < LV2_PORT_COUNT;
            if (target == 0 && control)
            {
                where = &controls[0][port - LV2_PORT_FIRST_CONTROL];
            }
            else if (target == 2 && port >= LV2_PORT_COUNT)
            {
                where = decoy.data();
            }
            else if (target == 3 && control)
            {
                where = &controls[1][port - LV2_PORT_FIRST_CONTROL];
            }
            // Audio ports are connected by each run; only null is left here for them.
            if (port >= LV2_PORT_FIRST_CONTROL || where == nullptr)
            {
                d->connect_port(h, port, where);
            }
        }
        else if (code == 4)
        {
            const uint8_t which = in.u8() & 1;
            for (float& v : controls[which])
            {
                v = fuzzValueOfEveryKind<float>(in);
            }
        }
        else if (code == 5 || code == 7)
        {
            d->activate(h);
            if (code == 7)
            {
                d->run(h, 0);
            }
        }
        else
        {
            d->deactivate(h);
        }
    }
    FUZZ_CHECK(decoy.guardsIntact());
    for (size_t i = 0; i < decoy.size(); ++i)
    {
        FUZZ_CHECK(decoy.data()[i] == 1.0f);
    }
    d->deactivate(h);
    d->cleanup(h);
    return 0;
}
