// Facts of the VST 3 binary interface that a wrong declaration in binding/vst3.h would break:
// result codes, identifier bytes, constant values, slot order and record layout. Every expected
// number is written out here from the interface's published values, never derived from the
// header, so an edit that changes a declaration and its assert together still fails here.
#include "binding/vst3/vst3.h"
#include "tests/binding/vst3/abi_other_platform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vd_test
{
namespace
{

#if defined(_WIN32)
// Taken from the compiler's own macro and not from the header's VST3_COM_COMPATIBLE, so that the
// header's choice of platform can itself be tested. It selects the expected column in the tests of
// the native target.
constexpr bool kTargetIsWindows = true;
#else
constexpr bool kTargetIsWindows = false;
#endif

// --- Types ---------------------------------------------------------------------------------
// Sizes alone would let float pass for int32 or a signed byte for TBool.

static_assert(std::is_same_v<Vst3_tresult, int32_t>);
static_assert(std::is_same_v<Vst3_TBool, uint8_t>);
// char16_t is a type of its own in C++, so neither uint16_t nor wchar_t passes here, even where
// the width is the same.
static_assert(std::is_same_v<Vst3_TChar, char16_t>);
static_assert(std::is_same_v<Vst3_ParamID, uint32_t>);
static_assert(std::is_same_v<Vst3_ParamValue, double>);
static_assert(std::is_same_v<Vst3_Sample32, float>);
static_assert(std::is_same_v<Vst3_Sample64, double>);
static_assert(std::is_same_v<Vst3_TSamples, int64_t>);
static_assert(std::is_same_v<Vst3_SpeakerArrangement, uint64_t>);
static_assert(std::is_same_v<Vst3_CtrlNumber, int16_t>);
// decltype keeps the const of a named variable, so these three hold only while the names expand to
// plain expressions. Turning one into a constexpr variable would fail here although its value
// stayed the same.
static_assert(std::is_same_v<decltype(Vst3_kNoParamId), Vst3_ParamID>);
static_assert(std::is_same_v<decltype(Vst3_kInfiniteTail), uint32_t>);
static_assert(std::is_same_v<decltype(Vst3_SpeakerArr_kMono), uint64_t>);

// Slots whose argument or result width is easy to get wrong: a float for a double, an int32
// for the int64 stream position or the int16 MIDI arguments.
static_assert(std::is_same_v<decltype(Vst3_IBStreamVtbl::seek),
                             Vst3_tresult(VST3_API*)(Vst3_IBStream*, int64_t, int32_t, int64_t*)>);
// Comparing the whole pointer type checks the result, each argument and, where the compiler makes
// it part of the type, the calling convention. The parameter id is spelled uint32_t and the value
// double, so a change to the header's aliases cannot slip through.
static_assert(std::is_same_v<decltype(Vst3_IComponentHandlerVtbl::performEdit),
                             Vst3_tresult(VST3_API*)(Vst3_IComponentHandler*, uint32_t, double)>);
// Here the result is a double as well. A float result would be returned in a different format, and
// the caller would read a wrong number with no error.
static_assert(std::is_same_v<decltype(Vst3_IEditControllerVtbl::normalizedParamToPlain),
                             double(VST3_API*)(Vst3_IEditController*, uint32_t, double)>);
// An array parameter decays to a pointer, so the header may declare the text buffer either as a
// char16_t array or as a pointer and still match.
static_assert(
    std::is_same_v<decltype(Vst3_IEditControllerVtbl::getParamStringByValue),
                   Vst3_tresult(VST3_API*)(Vst3_IEditController*, uint32_t, double, char16_t*)>);
// The bus index is 32 bits wide, but the channel and the controller number after it are 16 bits
// each.
static_assert(std::is_same_v<
              decltype(Vst3_IMidiMappingVtbl::getMidiControllerAssignment),
              Vst3_tresult(VST3_API*)(Vst3_IMidiMapping*, int32_t, int16_t, int16_t, uint32_t*)>);
// The flag is one unsigned byte. C++ bool is a different type, so a slot declared with it fails
// here even though its size is usually the same.
static_assert(std::is_same_v<decltype(Vst3_IComponentVtbl::setActive),
                             Vst3_tresult(VST3_API*)(Vst3_IComponent*, uint8_t)>);

// --- Result codes --------------------------------------------------------------------------

struct ResultCase
{
    // The code is signed, as the interface returns it, while the expected patterns are unsigned
    // because most of the Windows ones have the top bit set and would not fit an int32_t as
    // written.
    int32_t value;
    uint32_t posix_bits; // Linux and macOS
    uint32_t com_bits;   // Windows (HRESULT)
    const char* what;
};

// Checks one set of codes against the column that com selects, so the native and the other
// platform's codes go through the same table. For example, not_implemented must be 3 with com
// false and 0x80004001 with com true. Success and kResultFalse are equal in both columns, so only
// the other rows can tell the platforms apart.
void expect_result_codes(const ResultCodes& r, bool com)
{
    const ResultCase cases[] = {
        {r.no_interface, 0xFFFFFFFFu, 0x80004002u, "kNoInterface"},
        {r.result_ok, 0, 0, "kResultOk"},
        {r.result_true, 0, 0, "kResultTrue"},
        {r.result_false, 1, 1, "kResultFalse"},
        {r.invalid_argument, 2, 0x80070057u, "kInvalidArgument"},
        {r.not_implemented, 3, 0x80004001u, "kNotImplemented"},
        {r.internal_error, 4, 0x80004005u, "kInternalError"},
        {r.not_initialized, 5, 0x8000FFFFu, "kNotInitialized"},
        {r.out_of_memory, 6, 0x8007000Eu, "kOutOfMemory"},
    };
    for (const ResultCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cast compares bits, not signed values: a kNoInterface of -1 becomes 0xFFFFFFFF and
        // matches the first row's POSIX column.
        EXPECT_EQ(std::bit_cast<uint32_t>(c.value), com ? c.com_bits : c.posix_bits);
    }
}

TEST(Vst3Abi, ResultCodesFollowTheTarget)
{
    // This ties the header's switch to the real target. Without it, a header that chose the wrong
    // platform would show up only as a list of wrong codes and identifiers.
    EXPECT_EQ(VST3_COM_COMPATIBLE, kTargetIsWindows ? 1 : 0);
    // Each field is named, so reordering the members of ResultCodes cannot silently pair a code
    // with the wrong expectation. constexpr also requires the header's codes to be usable at
    // compile time.
    constexpr ResultCodes native{.no_interface = Vst3_kNoInterface,
                                 .result_ok = Vst3_kResultOk,
                                 .result_true = Vst3_kResultTrue,
                                 .result_false = Vst3_kResultFalse,
                                 .invalid_argument = Vst3_kInvalidArgument,
                                 .not_implemented = Vst3_kNotImplemented,
                                 .internal_error = Vst3_kInternalError,
                                 .not_initialized = Vst3_kNotInitialized,
                                 .out_of_memory = Vst3_kOutOfMemory};
    expect_result_codes(native, kTargetIsWindows);
}

TEST(Vst3Abi, ResultCodesOfTheOtherPlatform)
{
    const AbiView other = other_platform_view();
    // The view must come from the opposite setting. If it had the native one, the table below
    // would only repeat the previous test, so the test stops here.
    ASSERT_EQ(other.com_compatible, kTargetIsWindows ? 0 : 1);
    // The column follows the view's own setting, not this target's: on Linux the codes are
    // compared with the Windows patterns, and on Windows with the POSIX ones.
    expect_result_codes(other.results, other.com_compatible == 1);
}

// --- Identifier bytes ----------------------------------------------------------------------

struct IdCase
{
    // The identifier as the header lays it out in memory, to be compared with one of the two
    // orders below.
    IdBytes actual;
    IdBytes posix; // memory order on Linux and macOS
    IdBytes com;   // memory order on Windows
    const char* what;
};

// Compares three identifiers with byte lists written out by hand for both platforms. They do not
// go through memory_order, so they also stand as a check that does not depend on that conversion.
// FUnknown has zeros in its first eight bytes and looks the same in both orders; only the other
// two rows can reveal a wrong order. IComponent, for instance, begins E8 31 FF 31 on POSIX and 31
// FF 31 E8 on Windows.
void expect_worked_examples(const IdBytes& funknown,
                            const IdBytes& component,
                            const IdBytes& audio_processor,
                            bool com)
{
    const IdCase cases[] = {
        {funknown,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x46},
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x46},
         "FUnknown (the same bytes as COM's IUnknown)"},
        {component,
         {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78,
          0x02},
         {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78,
          0x02},
         "IComponent"},
        {audio_processor,
         {0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C, 0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3,
          0x3D},
         {0x99, 0x3F, 0x04, 0x42, 0xDA, 0xB7, 0x3C, 0x45, 0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3,
          0x3D},
         "IAudioProcessor"},
    };
    for (const IdCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, com ? c.com : c.posix);
    }
}

TEST(Vst3Abi, IdBytesOfThisTarget)
{
    // The identifier macros are initializers and cannot be passed as arguments, so each one first
    // fills a named array that id_bytes can take.
    constexpr Vst3_TUID funknown = VST3_IID_FUnknown;
    constexpr Vst3_TUID component = VST3_IID_IComponent;
    constexpr Vst3_TUID audio_processor = VST3_IID_IAudioProcessor;
    expect_worked_examples(id_bytes(funknown), id_bytes(component), id_bytes(audio_processor),
                           kTargetIsWindows);
}

TEST(Vst3Abi, IdBytesOfTheOtherPlatform)
{
    const AbiView other = other_platform_view();
    // As with the result codes, a view built with the native setting would prove nothing about the
    // other byte order.
    ASSERT_EQ(other.com_compatible, kTargetIsWindows ? 0 : 1);
    expect_worked_examples(other.funknown, other.component, other.audio_processor,
                           other.com_compatible == 1);
}

// The text form of an id is the same everywhere: the 32 hex digits of its four words. In
// memory, Windows stores the first word and the two halves of the second little-endian.
IdBytes memory_order(std::string_view hex, bool com)
{
    // Accepts only digits and upper-case letters: '8' gives 8 and 'E' gives 14. A lower-case
    // letter would give a wrong value instead of an error, so the text forms in the table must
    // stay in upper case.
    auto nibble = [](char c) -> uint8_t
    { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); };
    IdBytes bytes{};
    // Two digits make one byte, the high half first: "E8" becomes 14 << 4 | 8, which is 0xE8. The
    // loop reads 32 characters without checking the length, so the caller has to make sure they
    // are there.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    if (com)
    {
        // For IComponent, E8 31 FF 31 turns into 31 FF 31 E8, then F2 D5 into D5 F2 and 43 01 into
        // 01 43. The last eight bytes keep their order on both platforms.
        std::reverse(bytes.begin(), bytes.begin() + 4);
        std::swap(bytes[4], bytes[5]);
        std::swap(bytes[6], bytes[7]);
    }
    return bytes;
}

// Lets a VST3_IID_* initializer build a value in an expression.
struct Tuid
{
    // An array cannot be built in place as a table entry's value from a macro argument, but a
    // struct that holds one can, and it is copied along with its array.
    Vst3_TUID bytes;
};

struct IdTextCase
{
    // The header's bytes and the text form come from separate sources, so a mistyped digit in
    // either makes the row fail.
    Tuid id;
    std::string_view hex;
    const char* what;
};

TEST(Vst3Abi, EveryIdMatchesItsTextForm)
{
    // A new identifier in the header needs a row here, as nothing else ties the table to the
    // header's list. The digits are to be typed from the published text form, not worked out from
    // the macro, or the row would only confirm itself.
    const IdTextCase cases[] = {
        {Tuid{VST3_IID_FUnknown}, "0000000000000000C000000000000046", "FUnknown"},
        {Tuid{VST3_IID_IPluginBase}, "22888DDB156E45AE8358B34808190625", "IPluginBase"},
        {Tuid{VST3_IID_IPluginFactory}, "7A4D811C52114A1FAED9D2EE0B43BF9F", "IPluginFactory"},
        {Tuid{VST3_IID_IPluginFactory2}, "0007B650F24B4C0BA464EDB9F00B2ABB", "IPluginFactory2"},
        {Tuid{VST3_IID_IPluginFactory3}, "4555A2ABC1234E579B12291036878931", "IPluginFactory3"},
        {Tuid{VST3_IID_IComponent}, "E831FF31F2D54301928EBBEE25697802", "IComponent"},
        {Tuid{VST3_IID_IAudioProcessor}, "42043F99B7DA453CA569E79D9AAEC33D", "IAudioProcessor"},
        {Tuid{VST3_IID_IProcessContextRequirements}, "2A654303EF764E3D95B5FE83730EF6D0",
         "IProcessContextRequirements"},
        {Tuid{VST3_IID_IEditController}, "DCD7BBE37742448DA874AACC979C759E", "IEditController"},
        {Tuid{VST3_IID_IMidiMapping}, "DF0FF9F749B74669B63AB7327ADBF5E5", "IMidiMapping"},
        {Tuid{VST3_IID_IComponentHandler}, "93A0BEA30BD045DB8E890B0CC1E46AC6", "IComponentHandler"},
        {Tuid{VST3_IID_IBStream}, "C3BF6EA2309947529B6BF9901EE33E9B", "IBStream"},
        {Tuid{VST3_IID_IParameterChanges}, "A47796630BB64A56B44384A8466FEB9D", "IParameterChanges"},
        {Tuid{VST3_IID_IParamValueQueue}, "01263A18ED074F6F98C9D3564686F9BA", "IParamValueQueue"},
        {Tuid{VST3_IID_IConnectionPoint}, "70A4156F6E6E4026989148BFAA60D8D1", "IConnectionPoint"},
        {Tuid{VST3_IID_IEditController2}, "7F4EFE59F3204967AC27A3AEAFB63038", "IEditController2"},
        {Tuid{VST3_IID_IUnitInfo}, "3D4BD6B5913A4FD2A886E768A5EB92C1", "IUnitInfo"},
        {Tuid{VST3_IID_IAudioPresentationLatency}, "309ECE78EB7D4FAE8B2225D909FD08B6",
         "IAudioPresentationLatency"},
        {Tuid{VST3_IID_IProgramListData}, "8683B01F7B354F70A2651DEC353AF4FF", "IProgramListData"},
        {Tuid{VST3_IID_IUnitData}, "6C389611D391455DB870B83394A0EFDD", "IUnitData"},
        {Tuid{VST3_IID_IKeyswitchController}, "1F2F76D3BFFB4B96B99527A55EBCCEF4",
         "IKeyswitchController"},
        {Tuid{VST3_IID_INoteExpressionController}, "B7F8F85941234872911695814F3721A3",
         "INoteExpressionController"},
        {Tuid{VST3_IID_IEditControllerHostEditing}, "C127120870594098B9DD34B36BB0195E",
         "IEditControllerHostEditing"},
        {Tuid{VST3_IID_IInfoListener}, "0F1947818D984ADABBA0C1EFC011D8D0", "IInfoListener"},
        {Tuid{VST3_IID_IXmlRepresentationController}, "A81A047148C34DC4AC30C9E13C8393D5",
         "IXmlRepresentationController"},
        {Tuid{VST3_IID_IParameterFunctionName}, "6D21E1DC91199D4BA2A02FEF6C1AE55C",
         "IParameterFunctionName"},
        {Tuid{VST3_IID_IMidiLearn}, "6B2449CC419740B5AB3C79DAC5FE5C86", "IMidiLearn"},
        {Tuid{VST3_IID_IHostApplication}, "58E595CCDB2D49698B6AAF8C36A664E5", "IHostApplication"},
        {Tuid{VST3_IID_IPlugView}, "5BC32507D06049EAA6151B522B755B29", "IPlugView"},
        {Tuid{VST3_IID_IComponentHandler2}, "F040B4B3A36045ECABCDC045B4D5A2CC",
         "IComponentHandler2"},
        {Tuid{VST3_IID_IMessage}, "936F033BC6C047DBBB0882F813C1E613", "IMessage"},
        {Tuid{VST3_IID_IAttributeList}, "1E5F0AEBCC7F4533A254401138AD5EE4", "IAttributeList"},
        {Tuid{VST3_IID_IPlugInterfaceSupport}, "4FB58B9E9EAA4E0FAB361C1CCCB56FEA",
         "IPlugInterfaceSupport"},
    };
    for (const IdTextCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // This has to stop the test, not just record a failure, because memory_order would read
        // past the end of a shorter string.
        ASSERT_EQ(c.hex.size(), 32u);
        // Only the native order is tested here. The other platform's order is covered by the three
        // worked examples above.
        EXPECT_EQ(id_bytes(c.id.bytes), memory_order(c.hex, kTargetIsWindows));
    }
}

// --- Constants -----------------------------------------------------------------------------

struct ConstantCase
{
    // 64 bits hold both signed and unsigned 32-bit constants without mixing them up:
    // kNoParentUnitId stays -1, while kNoParamId stays 4294967295. If kNoParamId were declared as
    // a signed -1, it would no longer equal its expected value.
    int64_t value;
    int64_t expected;
    const char* what;
};

TEST(Vst3Abi, ConstantValues)
{
    // Brace initialization refuses a constant that does not fit int64_t, so a speaker mask that
    // used the top bit of its 64 would not compile here. kCountCtrlNumber and kCtrlProgramChange
    // are both meant to be 130: the count covers controllers 0 to 129, and the values from 130 on
    // lie beyond it.
    const ConstantCase cases[] = {
        {Vst3_kAudio, 0, "kAudio"},
        {Vst3_kEvent, 1, "kEvent"},
        {Vst3_kNumMediaTypes, 2, "kNumMediaTypes"},
        {Vst3_kInput, 0, "kInput"},
        {Vst3_kOutput, 1, "kOutput"},
        {Vst3_kMain, 0, "kMain"},
        {Vst3_kAux, 1, "kAux"},
        {Vst3_BusInfo_kDefaultActive, 1, "BusInfo kDefaultActive"},
        {Vst3_BusInfo_kIsControlVoltage, 2, "BusInfo kIsControlVoltage"},
        {Vst3_kSample32, 0, "kSample32"},
        {Vst3_kSample64, 1, "kSample64"},
        {Vst3_kRealtime, 0, "kRealtime"},
        {Vst3_kPrefetch, 1, "kPrefetch"},
        {Vst3_kOffline, 2, "kOffline"},
        {Vst3_kSimple, 0, "kSimple"},
        {Vst3_kAdvanced, 1, "kAdvanced"},
        {Vst3_kOfflineProcessing, 2, "kOfflineProcessing"},
        {Vst3_ParameterInfo_kNoFlags, 0, "ParameterInfo kNoFlags"},
        {Vst3_ParameterInfo_kCanAutomate, 1, "ParameterInfo kCanAutomate"},
        {Vst3_ParameterInfo_kIsReadOnly, 2, "ParameterInfo kIsReadOnly"},
        {Vst3_ParameterInfo_kIsWrapAround, 4, "ParameterInfo kIsWrapAround"},
        {Vst3_ParameterInfo_kIsList, 8, "ParameterInfo kIsList"},
        {Vst3_ParameterInfo_kIsHidden, 16, "ParameterInfo kIsHidden"},
        {Vst3_ParameterInfo_kIsProgramChange, 0x8000, "ParameterInfo kIsProgramChange"},
        {Vst3_ParameterInfo_kIsBypass, 0x10000, "ParameterInfo kIsBypass"},
        {Vst3_kRootUnitId, 0, "kRootUnitId"},
        {Vst3_kNoParentUnitId, -1, "kNoParentUnitId"},
        {Vst3_kNoProgramListId, -1, "kNoProgramListId"},
        {Vst3_IBStream_kIBSeekSet, 0, "kIBSeekSet"},
        {Vst3_IBStream_kIBSeekCur, 1, "kIBSeekCur"},
        {Vst3_IBStream_kIBSeekEnd, 2, "kIBSeekEnd"},
        {Vst3_PFactoryInfo_kNoFlags, 0, "PFactoryInfo kNoFlags"},
        {Vst3_PFactoryInfo_kClassesDiscardable, 1, "PFactoryInfo kClassesDiscardable"},
        {Vst3_PFactoryInfo_kLicenseCheck, 2, "PFactoryInfo kLicenseCheck"},
        {Vst3_PFactoryInfo_kComponentNonDiscardable, 8, "PFactoryInfo kComponentNonDiscardable"},
        {Vst3_PFactoryInfo_kUnicode, 16, "PFactoryInfo kUnicode"},
        {Vst3_PFactoryInfo_kNameSize, 64, "PFactoryInfo kNameSize"},
        {Vst3_PFactoryInfo_kURLSize, 256, "PFactoryInfo kURLSize"},
        {Vst3_PFactoryInfo_kEmailSize, 128, "PFactoryInfo kEmailSize"},
        {Vst3_PClassInfo_kManyInstances, 0x7FFFFFFF, "PClassInfo kManyInstances"},
        {Vst3_PClassInfo_kCategorySize, 32, "PClassInfo kCategorySize"},
        {Vst3_PClassInfo_kNameSize, 64, "PClassInfo kNameSize"},
        {Vst3_PClassInfo2_kVendorSize, 64, "PClassInfo2 kVendorSize"},
        {Vst3_PClassInfo2_kVersionSize, 64, "PClassInfo2 kVersionSize"},
        {Vst3_PClassInfo2_kSubCategoriesSize, 128, "PClassInfo2 kSubCategoriesSize"},
        {Vst3_kDistributable, 1, "kDistributable"},
        {Vst3_kSimpleModeSupported, 2, "kSimpleModeSupported"},
        {Vst3_IProcessContextRequirements_kNeedSystemTime, 1 << 0, "kNeedSystemTime"},
        {Vst3_IProcessContextRequirements_kNeedContinousTimeSamples, 1 << 1,
         "kNeedContinousTimeSamples"},
        {Vst3_IProcessContextRequirements_kNeedProjectTimeMusic, 1 << 2, "kNeedProjectTimeMusic"},
        {Vst3_IProcessContextRequirements_kNeedBarPositionMusic, 1 << 3, "kNeedBarPositionMusic"},
        {Vst3_IProcessContextRequirements_kNeedCycleMusic, 1 << 4, "kNeedCycleMusic"},
        {Vst3_IProcessContextRequirements_kNeedSamplesToNextClock, 1 << 5,
         "kNeedSamplesToNextClock"},
        {Vst3_IProcessContextRequirements_kNeedTempo, 1 << 6, "kNeedTempo"},
        {Vst3_IProcessContextRequirements_kNeedTimeSignature, 1 << 7, "kNeedTimeSignature"},
        {Vst3_IProcessContextRequirements_kNeedChord, 1 << 8, "kNeedChord"},
        {Vst3_IProcessContextRequirements_kNeedFrameRate, 1 << 9, "kNeedFrameRate"},
        {Vst3_IProcessContextRequirements_kNeedTransportState, 1 << 10, "kNeedTransportState"},
        {Vst3_kReloadComponent, 1 << 0, "kReloadComponent"},
        {Vst3_kIoChanged, 1 << 1, "kIoChanged"},
        {Vst3_kParamValuesChanged, 1 << 2, "kParamValuesChanged"},
        {Vst3_kLatencyChanged, 1 << 3, "kLatencyChanged"},
        {Vst3_kParamTitlesChanged, 1 << 4, "kParamTitlesChanged"},
        {Vst3_kMidiCCAssignmentChanged, 1 << 5, "kMidiCCAssignmentChanged"},
        {Vst3_kNoteExpressionChanged, 1 << 6, "kNoteExpressionChanged"},
        {Vst3_kIoTitlesChanged, 1 << 7, "kIoTitlesChanged"},
        {Vst3_kPrefetchableSupportChanged, 1 << 8, "kPrefetchableSupportChanged"},
        {Vst3_kRoutingInfoChanged, 1 << 9, "kRoutingInfoChanged"},
        {Vst3_kKeyswitchChanged, 1 << 10, "kKeyswitchChanged"},
        {Vst3_kParamIDMappingChanged, 1 << 11, "kParamIDMappingChanged"},
        {Vst3_kCircularMode, 0, "kCircularMode"},
        {Vst3_kRelativCircularMode, 1, "kRelativCircularMode"},
        {Vst3_kLinearMode, 2, "kLinearMode"},
        {Vst3_kCtrlModWheel, 1, "kCtrlModWheel"},
        {Vst3_kCtrlVolume, 7, "kCtrlVolume"},
        {Vst3_kCtrlPan, 10, "kCtrlPan"},
        {Vst3_kCtrlExpression, 11, "kCtrlExpression"},
        {Vst3_kCtrlSustainOnOff, 64, "kCtrlSustainOnOff"},
        {Vst3_kAfterTouch, 128, "kAfterTouch"},
        {Vst3_kPitchBend, 129, "kPitchBend"},
        {Vst3_kCountCtrlNumber, 130, "kCountCtrlNumber"},
        {Vst3_kCtrlProgramChange, 130, "kCtrlProgramChange"},
        {Vst3_kCtrlPolyPressure, 131, "kCtrlPolyPressure"},
        {Vst3_kCtrlQuarterFrame, 132, "kCtrlQuarterFrame"},
        // The typed (unsigned) constants.
        {Vst3_kNoParamId, 0xFFFFFFFF, "kNoParamId"},
        {Vst3_kNoTail, 0, "kNoTail"},
        {Vst3_kInfiniteTail, 0xFFFFFFFF, "kInfiniteTail"},
        {Vst3_kSpeakerL, 1, "kSpeakerL"},
        {Vst3_kSpeakerR, 2, "kSpeakerR"},
        {Vst3_kSpeakerC, 4, "kSpeakerC"},
        {Vst3_kSpeakerLfe, 8, "kSpeakerLfe"},
        {Vst3_kSpeakerLs, 16, "kSpeakerLs"},
        {Vst3_kSpeakerRs, 32, "kSpeakerRs"},
        {Vst3_kSpeakerM, 0x80000, "kSpeakerM"},
        {Vst3_SpeakerArr_kEmpty, 0, "SpeakerArr kEmpty"},
        {Vst3_SpeakerArr_kMono, 0x80000, "SpeakerArr kMono"},
        {Vst3_SpeakerArr_kStereo, 3, "SpeakerArr kStereo"},
    };
    for (const ConstantCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Flags are compared one at a time and not as a combined mask, so the trace names the
        // constant that moved.
        EXPECT_EQ(c.value, c.expected);
    }
}

// --- Slot order ----------------------------------------------------------------------------
// A slot in the wrong place still compiles and links; the host then calls the wrong function.

struct SlotCase
{
    // The offset is in bytes and the index counts slots from 0, so the two can be compared only
    // after the index is multiplied by the size of a pointer.
    std::size_t offset;
    std::size_t index;
    const char* what;
};

// Builds one row from a table name, a slot name and the expected index. VD_SLOT(IBStream, seek, 5)
// takes the offset of seek in Vst3_IBStreamVtbl, expects slot 5, and is labelled "IBStream.seek"
// by joining the string pieces. A misspelled slot does not compile.
#define VD_SLOT(table, slot, n)                                                                    \
    SlotCase                                                                                       \
    {                                                                                              \
        offsetof(Vst3_##table##Vtbl, slot), n, #table "." #slot                                    \
    }
// Expands to three rows separated by commas, so it works only inside an initializer list. Every
// table starts with these slots, and a table's own functions begin at 3 or later.
#define VD_FUNKNOWN_SLOTS(table)                                                                   \
    VD_SLOT(table, queryInterface, 0), VD_SLOT(table, addRef, 1), VD_SLOT(table, release, 2)
// Adds slots 3 and 4, so the first function that belongs to IComponent or IEditController itself
// has index 5.
#define VD_PLUGIN_BASE_SLOTS(table)                                                                \
    VD_FUNKNOWN_SLOTS(table), VD_SLOT(table, initialize, 3), VD_SLOT(table, terminate, 4)
// Shared by the three factory versions, since each later one repeats the earlier slots and appends
// its own: version 2 adds slot 7, and version 3 keeps that and adds 8 and 9.
#define VD_PLUGIN_FACTORY_SLOTS(table)                                                             \
    VD_FUNKNOWN_SLOTS(table), VD_SLOT(table, getFactoryInfo, 3), VD_SLOT(table, countClasses, 4),  \
        VD_SLOT(table, getClassInfo, 5), VD_SLOT(table, createInstance, 6)

TEST(Vst3Abi, SlotOrder)
{
    // The rows follow the order of the slots within each table. Indexes are given as literal
    // numbers and not counted from the position of the row, so leaving out or moving a row cannot
    // shift the expectations of the others.
    const SlotCase cases[] = {
        VD_FUNKNOWN_SLOTS(FUnknown),
        VD_PLUGIN_BASE_SLOTS(IPluginBase),
        VD_PLUGIN_FACTORY_SLOTS(IPluginFactory),
        VD_PLUGIN_FACTORY_SLOTS(IPluginFactory2),
        VD_SLOT(IPluginFactory2, getClassInfo2, 7),
        VD_PLUGIN_FACTORY_SLOTS(IPluginFactory3),
        VD_SLOT(IPluginFactory3, getClassInfo2, 7),
        VD_SLOT(IPluginFactory3, getClassInfoUnicode, 8),
        VD_SLOT(IPluginFactory3, setHostContext, 9),
        VD_PLUGIN_BASE_SLOTS(IComponent),
        VD_SLOT(IComponent, getControllerClassId, 5),
        VD_SLOT(IComponent, setIoMode, 6),
        VD_SLOT(IComponent, getBusCount, 7),
        VD_SLOT(IComponent, getBusInfo, 8),
        VD_SLOT(IComponent, getRoutingInfo, 9),
        VD_SLOT(IComponent, activateBus, 10),
        VD_SLOT(IComponent, setActive, 11),
        VD_SLOT(IComponent, setState, 12),
        VD_SLOT(IComponent, getState, 13),
        VD_FUNKNOWN_SLOTS(IAudioProcessor),
        VD_SLOT(IAudioProcessor, setBusArrangements, 3),
        VD_SLOT(IAudioProcessor, getBusArrangement, 4),
        VD_SLOT(IAudioProcessor, canProcessSampleSize, 5),
        VD_SLOT(IAudioProcessor, getLatencySamples, 6),
        VD_SLOT(IAudioProcessor, setupProcessing, 7),
        VD_SLOT(IAudioProcessor, setProcessing, 8),
        VD_SLOT(IAudioProcessor, process, 9),
        VD_SLOT(IAudioProcessor, getTailSamples, 10),
        VD_FUNKNOWN_SLOTS(IProcessContextRequirements),
        VD_SLOT(IProcessContextRequirements, getProcessContextRequirements, 3),
        VD_PLUGIN_BASE_SLOTS(IEditController),
        VD_SLOT(IEditController, setComponentState, 5),
        VD_SLOT(IEditController, setState, 6),
        VD_SLOT(IEditController, getState, 7),
        VD_SLOT(IEditController, getParameterCount, 8),
        VD_SLOT(IEditController, getParameterInfo, 9),
        VD_SLOT(IEditController, getParamStringByValue, 10),
        VD_SLOT(IEditController, getParamValueByString, 11),
        VD_SLOT(IEditController, normalizedParamToPlain, 12),
        VD_SLOT(IEditController, plainParamToNormalized, 13),
        VD_SLOT(IEditController, getParamNormalized, 14),
        VD_SLOT(IEditController, setParamNormalized, 15),
        VD_SLOT(IEditController, setComponentHandler, 16),
        VD_SLOT(IEditController, createView, 17),
        VD_FUNKNOWN_SLOTS(IMidiMapping),
        VD_SLOT(IMidiMapping, getMidiControllerAssignment, 3),
        VD_FUNKNOWN_SLOTS(IComponentHandler),
        VD_SLOT(IComponentHandler, beginEdit, 3),
        VD_SLOT(IComponentHandler, performEdit, 4),
        VD_SLOT(IComponentHandler, endEdit, 5),
        VD_SLOT(IComponentHandler, restartComponent, 6),
        VD_FUNKNOWN_SLOTS(IBStream),
        VD_SLOT(IBStream, read, 3),
        VD_SLOT(IBStream, write, 4),
        VD_SLOT(IBStream, seek, 5),
        VD_SLOT(IBStream, tell, 6),
        VD_FUNKNOWN_SLOTS(IParameterChanges),
        VD_SLOT(IParameterChanges, getParameterCount, 3),
        VD_SLOT(IParameterChanges, getParameterData, 4),
        VD_SLOT(IParameterChanges, addParameterData, 5),
        VD_FUNKNOWN_SLOTS(IParamValueQueue),
        VD_SLOT(IParamValueQueue, getParameterId, 3),
        VD_SLOT(IParamValueQueue, getPointCount, 4),
        VD_SLOT(IParamValueQueue, getPoint, 5),
        VD_SLOT(IParamValueQueue, addPoint, 6),
        VD_FUNKNOWN_SLOTS(IConnectionPoint),
        VD_SLOT(IConnectionPoint, connect, 3),
        VD_SLOT(IConnectionPoint, disconnect, 4),
        VD_SLOT(IConnectionPoint, notify, 5),
    };
    // The size of a function pointer on this target makes the table valid for 32 and 64 bits.
    // IComponent's setState at index 12 must lie at byte 96 with 8-byte pointers and at byte 48
    // with 4-byte ones.
    constexpr std::size_t kSlotSize = sizeof(void (*)());
    for (const SlotCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.offset, c.index * kSlotSize);
    }
}

// --- Record layout -------------------------------------------------------------------------

struct LayoutCase
{
    // Holds either a size or a field offset, both in bytes; the label tells which one a failure is
    // about.
    std::size_t actual;
    std::size_t expected;
    const char* what;
};

// The label takes the name as written in the row, without the Vst3_ prefix that the macro adds for
// sizeof.
#define VD_SIZE(record, n)                                                                         \
    LayoutCase                                                                                     \
    {                                                                                              \
        sizeof(Vst3_##record), n, "sizeof " #record                                                \
    }
// A wrong offset can hide behind a correct size, for example when two fields of equal width are
// swapped, so the tables check selected fields as well as the totals.
#define VD_OFFSET(record, field, n)                                                                \
    LayoutCase                                                                                     \
    {                                                                                              \
        offsetof(Vst3_##record, field), n, #record "." #field                                      \
    }

// Takes a range of pointers so that tables of different lengths can share it. Mismatches are
// recorded without stopping, and one run lists every field that moved.
void expect_layout(const LayoutCase* begin, const LayoutCase* end)
{
    for (const LayoutCase* c = begin; c != end; ++c)
    {
        SCOPED_TRACE(c->what);
        EXPECT_EQ(c->actual, c->expected);
    }
}

// Records with nothing wider than 4 bytes, or whose doubles fall on 8-byte offsets anyway:
// the same on every target.
TEST(Vst3Abi, PortableRecordLayout)
{
    // The numbers follow from the field widths. PFactoryInfo has texts of 64, 256 and 128 bytes,
    // which puts flags at 448 and the end at 452. In PClassInfoW the name is 64 two-byte
    // characters, so classFlags moves from 116 to 52 + 128 = 180. In ParameterInfo the double
    // falls at 776, a multiple of 8, and needs no padding before it.
    const LayoutCase cases[] = {
        VD_SIZE(PFactoryInfo, 452),
        VD_OFFSET(PFactoryInfo, flags, 448),
        VD_SIZE(PClassInfo, 116),
        VD_OFFSET(PClassInfo, name, 52),
        VD_SIZE(PClassInfo2, 440),
        VD_OFFSET(PClassInfo2, classFlags, 116),
        VD_OFFSET(PClassInfo2, sdkVersion, 376),
        VD_SIZE(PClassInfoW, 696),
        VD_OFFSET(PClassInfoW, classFlags, 180),
        VD_OFFSET(PClassInfoW, subCategories, 184),
        VD_OFFSET(PClassInfoW, vendor, 312),
        VD_OFFSET(PClassInfoW, sdkVersion, 568),
        VD_SIZE(ParameterInfo, 792),
        VD_OFFSET(ParameterInfo, stepCount, 772),
        VD_OFFSET(ParameterInfo, defaultNormalizedValue, 776),
        VD_OFFSET(ParameterInfo, flags, 788),
        VD_SIZE(BusInfo, 276),
        VD_OFFSET(BusInfo, busType, 268),
        VD_OFFSET(BusInfo, flags, 272),
        VD_SIZE(RoutingInfo, 12),
        VD_OFFSET(RoutingInfo, channel, 8),
    };
    expect_layout(std::begin(cases), std::end(cases));
}

// The records with padding before a double or a pointer, as on every 64-bit target.
TEST(Vst3Abi, ProcessingRecordLayout64)
{
    // The skip leaves the test function at once, so none of the rows below is evaluated where
    // pointers are 4 bytes wide and the offsets would differ.
    if (sizeof(void*) != 8)
        GTEST_SKIP()
            << "these rows hold for 64-bit targets; 32-bit ones are asserted in the header";
    // In ProcessSetup, maxSamplesPerBlock ends at 12 and four bytes of padding bring sampleRate to
    // 16. ProcessData has numOutputs at 16, so its 32-bit fields end at 20 and the first pointer
    // moves up to 24; seven pointers of 8 bytes then end at 80. The two channelBuffers fields
    // share offset 16 because they are alternatives for the same storage, and the sample size
    // decides which one applies.
    const LayoutCase cases[] = {
        VD_SIZE(ProcessSetup, 24),
        VD_OFFSET(ProcessSetup, maxSamplesPerBlock, 8),
        VD_OFFSET(ProcessSetup, sampleRate, 16),
        VD_SIZE(AudioBusBuffers, 24),
        VD_OFFSET(AudioBusBuffers, silenceFlags, 8),
        VD_OFFSET(AudioBusBuffers, channelBuffers32, 16),
        VD_OFFSET(AudioBusBuffers, channelBuffers64, 16),
        VD_SIZE(ProcessData, 80),
        VD_OFFSET(ProcessData, numOutputs, 16),
        VD_OFFSET(ProcessData, inputs, 24),
        VD_OFFSET(ProcessData, outputs, 32),
        VD_OFFSET(ProcessData, inputParameterChanges, 40),
        VD_OFFSET(ProcessData, outputParameterChanges, 48),
        VD_OFFSET(ProcessData, inputEvents, 56),
        VD_OFFSET(ProcessData, outputEvents, 64),
        VD_OFFSET(ProcessData, processContext, 72),
    };
    expect_layout(std::begin(cases), std::end(cases));
}

} // namespace
} // namespace vd_test
