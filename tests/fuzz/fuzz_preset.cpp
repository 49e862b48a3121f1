// Preset files into the tools' reader (tools/preset/preset.h), and what it accepts into the
// processor, as vdhost render --preset loads it.
//
// Input: the bytes of one preset file, as they would lie on disk.
//
// Properties: the reader reads nothing outside the file (AddressSanitizer: libFuzzer hands
// over a buffer of exactly the input's size); whatever it accepts lies inside the file: the
// list behind the header and within the file, every listed chunk within the file, behind the
// header and clear of the list, the first "Comp" chunk before any second one. An accepted
// file written again by the writer, chunk by chunk, reads back with the same chunks and the
// same verdict. A file
// of our class whose state the reader accepts is taken by the processor's setState, which
// then saves the three values clamped to 0..100, bit for bit.
#include "fuzz_common.h"
#include "tools/preset/preset.h"

#include <cmath>
#include <cstring>

namespace
{

void checkPlacement(const vdpreset::Preset& p)
{
    FUZZ_CHECK(p.listOffset >= vdpreset::kHeaderSize);
    const uint64_t listEnd = p.listOffset + vdpreset::kListHeaderSize +
                             static_cast<uint64_t>(p.count) * vdpreset::kListEntrySize;
    FUZZ_CHECK(p.count >= 0 && listEnd <= p.size);
    for (int32_t i = 0; i < p.count; ++i)
    {
        const vdpreset::Chunk c = p.chunk(i);
        FUZZ_CHECK(c.offset >= vdpreset::kHeaderSize);
        FUZZ_CHECK(c.offset <= p.size && c.size <= p.size - c.offset);
        FUZZ_CHECK(c.size == 0 || c.offset + c.size <= p.listOffset || c.offset >= listEnd);
    }
    FUZZ_CHECK(p.comp < p.count);
    FUZZ_CHECK(p.secondComp < 0 || p.secondComp > p.comp);
}

void checkRewrite(const vdpreset::Preset& p, vdpreset::Fault fault)
{
    std::vector<vdpreset::ChunkData> chunks;
    for (int32_t i = 0; i < p.count; ++i)
    {
        const vdpreset::Chunk c = p.chunk(i);
        vdpreset::ChunkData d{};
        std::memcpy(d.id, c.id, 4);
        d.bytes = p.bytes(c);
        d.size = static_cast<size_t>(c.size);
        chunks.push_back(d);
    }
    const std::vector<uint8_t> again = vdpreset::write(p.classId, chunks.data(), chunks.size());
    vdpreset::Preset q;
    FUZZ_CHECK(vdpreset::parse(again.data(), again.size(), p.classId, &q) == fault);
    FUZZ_CHECK(q.count == p.count && q.comp == p.comp && q.secondComp == p.secondComp);
    for (int32_t i = 0; i < p.count; ++i)
    {
        const vdpreset::Chunk a = p.chunk(i);
        const vdpreset::Chunk b = q.chunk(i);
        FUZZ_CHECK(std::memcmp(a.id, b.id, 4) == 0 && a.size == b.size);
        FUZZ_CHECK(a.size == 0 || std::memcmp(p.bytes(a), q.bytes(b), a.size) == 0);
    }
}

void checkLoad(vdpreset::Preset& p)
{
    float values[3];
    if (vdpreset::readOurState(&p, values) != vdpreset::Fault::none)
    {
        return;
    }
    Vst3_IComponent* processor = fuzzCreateProcessor();
    FUZZ_CHECK(processor->vtbl->initialize(processor, nullptr) == Vst3_kResultOk);
    fuzzStream in;
    const vdpreset::Chunk c = p.chunk(p.comp);
    in.data.assign(p.bytes(c), p.bytes(c) + c.size);
    FUZZ_CHECK(processor->vtbl->setState(processor, in.stream()) == Vst3_kResultOk);
    fuzzStream out;
    FUZZ_CHECK(processor->vtbl->getState(processor, out.stream()) == Vst3_kResultOk);
    FUZZ_CHECK(out.data.size() == vdpreset::kOurStateSize);
    for (int k = 0; k < 3; ++k)
    {
        const float expected = values[k] < 0.0f ? 0.0f : values[k] > 100.0f ? 100.0f : values[k];
        float saved;
        std::memcpy(&saved, out.data.data() + 4 * k, 4);
        FUZZ_CHECK(std::bit_cast<uint32_t>(saved) == std::bit_cast<uint32_t>(expected));
    }
    FUZZ_CHECK(processor->vtbl->terminate(processor) == Vst3_kResultOk);
    FUZZ_CHECK(processor->vtbl->release(processor) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vdpreset::Preset p;
    const vdpreset::Fault any = vdpreset::parse(data, size, nullptr, &p);
    if (any != vdpreset::Fault::none && any != vdpreset::Fault::missingComp)
    {
        FUZZ_CHECK(p.detail[0] != '\0');
        return 0;
    }
    checkPlacement(p);
    checkRewrite(p, any);
    vdpreset::Preset ours;
    const vdpreset::Fault fault = vdpreset::parse(data, size, vdpreset::kOurClassId, &ours);
    FUZZ_CHECK((fault == vdpreset::Fault::otherClass) ==
               (std::memcmp(data + 8, vdpreset::kOurClassId, vdpreset::kClassIdSize) != 0));
    if (fault == vdpreset::Fault::none)
    {
        checkLoad(ours);
    }
    return 0;
}
