// State images and stream behaviour into the processor's setState and the controller's
// setComponentState.
//
// Input: up to 8 rounds, each
//     flags u8        bit 0 seek to the end fails, bit 1 tell fails, bit 2 seek to the start
//                     fails, bit 3 reads report no count, bit 4 reads report one byte more
//                     than they moved (and fill the rest), bit 5 reads answer kResultFalse
//                     even when they moved bytes, bit 6 the stream starts away from position 0,
//                     bit 7 a process call of 0 samples follows the round
//     endDelta i8     the stream claims data.size() + endDelta bytes
//     readLimit u8    most bytes one read moves; 255: no limit
//     filler u8       what a lying read puts behind the bytes it moved
//     writeCap u8     capacity of the stream of the save that ends the round; 255: no limit
//     length u8       contents length (taken modulo 32), then the contents
//
// Properties, checked for both components with the same stream behaviour: a refusal changes
// no value (the processor's saved image and the controller's normalized values stay bit for
// bit); an acceptance happens exactly when the stream yields 12 bytes without a NaN, and gives
// each parameter its image value clamped to 0..100. A save answers kResultOk exactly when the
// stream takes all 12 bytes, and changes nothing either way. Every buffer the module allocates
// is released (LeakSanitizer, in the fuzz build).
#include "binding/vst3/vst3.h"
#include "fuzz_common.h"
#include "params/parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr Vst3_ParamID kIds[PARAMETER_COUNT] = {PARAMETER_ID_DRIVE, PARAMETER_ID_TONE,
                                                PARAMETER_ID_VOLUME};
constexpr int kImageBytes = 12;
constexpr int kMaxRounds = 8;

// What a read reports as the count it moved.
enum class countReport : uint8_t
{
    exact, // the count moved
    none,  // *numBytesRead left as the caller set it
    extra, // one more than moved (the rest of the requested range filled)
};

struct stateRound
{
    bool failSeekEnd;
    bool failTell;
    bool failSeekSet;
    countReport report;
    bool readFails;
    bool startElsewhere;
    bool flushAfter;
    int64_t endDelta;
    int32_t readLimit;
    uint8_t filler;
    int64_t writeCap;
    std::vector<uint8_t> contents;
};

stateRound readRound(fuzzInput& in)
{
    stateRound r{};
    const uint8_t flags = in.u8();
    r.failSeekEnd = (flags & 1u) != 0;
    r.failTell = (flags & 2u) != 0;
    r.failSeekSet = (flags & 4u) != 0;
    r.report = (flags & 8u) != 0    ? countReport::none
               : (flags & 16u) != 0 ? countReport::extra
                                    : countReport::exact;
    r.readFails = (flags & 32u) != 0;
    r.startElsewhere = (flags & 64u) != 0;
    r.flushAfter = (flags & 128u) != 0;
    r.endDelta = static_cast<int8_t>(in.u8());
    const uint8_t limit = in.u8();
    r.readLimit = limit == 255 ? -1 : limit;
    r.filler = in.u8();
    const uint8_t cap = in.u8();
    r.writeCap = cap == 255 ? -1 : cap;
    const size_t length = in.u8() % 32u;
    for (size_t i = 0; i < length; ++i)
    {
        r.contents.push_back(in.u8());
    }
    return r;
}

void prepare(fuzzStream& s, const stateRound& r)
{
    s.data = r.contents;
    s.endDelta = r.endDelta;
    s.failSeek[Vst3_IBStream_kIBSeekEnd] = r.failSeekEnd;
    s.failTell = r.failTell;
    s.failSeek[Vst3_IBStream_kIBSeekSet] = r.failSeekSet;
    s.readLimit = r.readLimit;
    s.omitReadCount = r.report == countReport::none;
    s.overReportRead = r.report == countReport::extra;
    s.readFiller = r.filler;
    s.readResult = r.readFails ? Vst3_kResultFalse : Vst3_kResultOk;
    s.pos = r.startElsewhere ? static_cast<int64_t>(r.contents.size() / 2) + 1 : 0;
}

// What a module that follows the stream rules must see: the 12 image bytes, or nothing. The
// whole stream is asked for in one read, from position 0, of the length that tell reported.
bool expectedImage(const stateRound& r, uint8_t image[kImageBytes])
{
    if (r.failSeekEnd || r.failTell || r.failSeekSet)
    {
        return false;
    }
    const int64_t size = static_cast<int64_t>(r.contents.size());
    if (size + r.endDelta != kImageBytes || r.report == countReport::none)
    {
        return false;
    }
    int64_t moved = std::min<int64_t>(kImageBytes, size);
    if (r.readLimit >= 0)
    {
        moved = std::min<int64_t>(moved, r.readLimit);
    }
    const int64_t reported = r.report == countReport::extra ? moved + 1 : moved;
    if (reported != kImageBytes)
    {
        return false;
    }
    for (int i = 0; i < kImageBytes; ++i)
    {
        image[i] = i < moved ? r.contents[static_cast<size_t>(i)] : r.filler;
    }
    return true;
}

// The clamp to the parameter range that every stored value goes through.
double clampToRange(double v)
{
    return v < 0.0 ? 0.0 : v > 100.0 ? 100.0 : v;
}

void saveImage(Vst3_IComponent* processor, uint8_t image[kImageBytes])
{
    fuzzStream s;
    FUZZ_CHECK(processor->vtbl->getState(processor, s.stream()) == Vst3_kResultOk);
    FUZZ_CHECK(s.data.size() == static_cast<size_t>(kImageBytes));
    FUZZ_CHECK(s.writeRequests.size() == 1);
    std::memcpy(image, s.data.data(), kImageBytes);
}

void controllerValues(Vst3_IEditController* controller, double values[PARAMETER_COUNT])
{
    for (size_t i = 0; i < PARAMETER_COUNT; ++i)
    {
        values[i] = controller->vtbl->getParamNormalized(controller, kIds[i]);
    }
}

void flush(Vst3_IAudioProcessor* audio)
{
    Vst3_ProcessData data{};
    data.symbolicSampleSize = Vst3_kSample32;
    FUZZ_CHECK(audio->vtbl->process(audio, &data) == Vst3_kResultOk);
}

void runRound(const stateRound& r,
              Vst3_IComponent* processor,
              Vst3_IAudioProcessor* audio,
              Vst3_IEditController* controller)
{
    uint8_t imageBefore[kImageBytes];
    saveImage(processor, imageBefore);
    double normalizedBefore[PARAMETER_COUNT];
    controllerValues(controller, normalizedBefore);

    uint8_t image[kImageBytes];
    const bool accept = expectedImage(r, image);
    float values[PARAMETER_COUNT];
    std::memcpy(values, image, sizeof values);
    const bool hasNaN = std::isnan(values[0]) || std::isnan(values[1]) || std::isnan(values[2]);
    const Vst3_tresult expected = accept && !hasNaN ? Vst3_kResultOk : Vst3_kResultFalse;

    fuzzStream forProcessor;
    prepare(forProcessor, r);
    FUZZ_CHECK(processor->vtbl->setState(processor, forProcessor.stream()) == expected);
    FUZZ_CHECK(forProcessor.refs == 1);
    fuzzStream forController;
    prepare(forController, r);
    FUZZ_CHECK(controller->vtbl->setComponentState(controller, forController.stream()) == expected);
    FUZZ_CHECK(forController.refs == 1);

    uint8_t imageAfter[kImageBytes];
    saveImage(processor, imageAfter);
    double normalizedAfter[PARAMETER_COUNT];
    controllerValues(controller, normalizedAfter);
    if (expected != Vst3_kResultOk)
    {
        FUZZ_CHECK(std::memcmp(imageBefore, imageAfter, kImageBytes) == 0);
        FUZZ_CHECK(std::memcmp(normalizedBefore, normalizedAfter, sizeof normalizedAfter) == 0);
    }
    else
    {
        float stored[PARAMETER_COUNT];
        std::memcpy(stored, imageAfter, sizeof stored);
        for (size_t i = 0; i < PARAMETER_COUNT; ++i)
        {
            const double plain = clampToRange(static_cast<double>(values[i]));
            FUZZ_CHECK(stored[i] >= 0.0f && stored[i] <= 100.0f);
            FUZZ_CHECK(static_cast<double>(stored[i]) ==
                       static_cast<double>(static_cast<float>(plain)));
            FUZZ_CHECK(normalizedAfter[i] >= 0.0 && normalizedAfter[i] <= 1.0);
            FUZZ_CHECK(normalizedAfter[i] ==
                       parameterNormalizedFromPlain(parameterRecordAt(i), plain));
        }
    }

    // A save through a stream that takes writeCap bytes at most: ok only with all 12.
    fuzzStream shortSave;
    shortSave.writeCapacity = r.writeCap;
    const Vst3_tresult saved = processor->vtbl->getState(processor, shortSave.stream());
    FUZZ_CHECK(saved ==
               (r.writeCap < 0 || r.writeCap >= kImageBytes ? Vst3_kResultOk : Vst3_kResultFalse));
    FUZZ_CHECK(shortSave.refs == 1);
    if (r.flushAfter)
    {
        flush(audio);
    }
    uint8_t imageLast[kImageBytes];
    saveImage(processor, imageLast);
    FUZZ_CHECK(std::memcmp(imageAfter, imageLast, kImageBytes) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzInput in(data, size);

    Vst3_IComponent* processor = fuzzCreateProcessor();
    Vst3_IAudioProcessor* audio = fuzzAudioProcessor(processor);
    Vst3_IEditController* controller = fuzzCreateController();
    FUZZ_CHECK(processor->vtbl->initialize(processor, nullptr) == Vst3_kResultOk);
    FUZZ_CHECK(controller->vtbl->initialize(controller, nullptr) == Vst3_kResultOk);
    Vst3_ProcessSetup setup{Vst3_kRealtime, Vst3_kSample32, 512, 48000.0};
    FUZZ_CHECK(audio->vtbl->setupProcessing(audio, &setup) == Vst3_kResultOk);
    FUZZ_CHECK(processor->vtbl->setActive(processor, 1) == Vst3_kResultOk);

    for (int i = 0; i < kMaxRounds && !in.empty(); ++i)
    {
        runRound(readRound(in), processor, audio, controller);
    }

    FUZZ_CHECK(processor->vtbl->setActive(processor, 0) == Vst3_kResultOk);
    FUZZ_CHECK(processor->vtbl->terminate(processor) == Vst3_kResultOk);
    FUZZ_CHECK(controller->vtbl->terminate(controller) == Vst3_kResultOk);
    audio->vtbl->release(audio);
    FUZZ_CHECK(processor->vtbl->release(processor) == 0);
    FUZZ_CHECK(controller->vtbl->release(controller) == 0);
    return 0;
}
