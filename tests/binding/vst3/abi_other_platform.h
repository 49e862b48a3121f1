// What binding/vst3.h gives a translation unit built with the other platform's COM switch
// (COM-compatible here, or the Linux/macOS set when the tests run on Windows). The values are
// copied out by abi_other_platform.cpp so that test_vst3_abi.cpp can check them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace vd_test
{

using IdBytes = std::array<uint8_t, 16>;

inline IdBytes id_bytes(const char* id)
{
    IdBytes bytes{};
    std::memcpy(bytes.data(), id, bytes.size());
    return bytes;
}

struct ResultCodes
{
    int32_t no_interface;
    int32_t result_ok;
    int32_t result_true;
    int32_t result_false;
    int32_t invalid_argument;
    int32_t not_implemented;
    int32_t internal_error;
    int32_t not_initialized;
    int32_t out_of_memory;
};

struct AbiView
{
    int com_compatible; // the header's VST3_COM_COMPATIBLE in that translation unit
    ResultCodes results;
    IdBytes funknown;
    IdBytes component;
    IdBytes audio_processor;
};

AbiView other_platform_view();

} // namespace vd_test
