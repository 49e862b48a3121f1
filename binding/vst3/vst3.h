// binding/vst3.h: our hand-written declarations of the VST 3 binary interface.
//
// One self-contained header for C11 and C++20 that includes <stdint.h> and nothing else. It
// declares the scalar types, result codes, constants, records and interface tables that the
// module (entry, factory, processor, controller) and the test host in tools/ use across the
// shared-library boundary. It follows interface revision 3.7.14 of VST 3; nothing newer is
// declared.
//
// Naming. Every name carries a prefix: types, enumerators and typed constants use `Vst3_`
// (Vst3_ParamID, Vst3_kResultOk, Vst3_ProcessData), preprocessor switches and helpers use
// `VST3_` (VST3_API, VST3_COM_COMPATIBLE, VST3_UID). A constant that belongs to a record or an
// interface carries that owner's name too (Vst3_BusInfo_kDefaultActive, Vst3_IBStream_kIBSeekSet).
//
// Interfaces. An interface object is a struct whose only member is a pointer to its table;
// the table lists function pointers in slot order and each slot takes the object itself first:
//
//     Vst3_IComponent* c = ...;
//     Vst3_int32 n = c->vtbl->getBusCount(c, Vst3_kAudio, Vst3_kInput);
//
// Every table repeats the slots it inherits (FUnknown's three first), so any interface pointer
// can be viewed as a Vst3_FUnknown* to reach queryInterface / addRef / release. One object that
// implements several interfaces holds one table pointer per interface; the sub-objects share a
// single reference count.
//
// Identifiers. VST3_IID_<Interface> expands to a brace initializer of the 16 id bytes in this
// platform's memory order (VST3_UID below). The header defines no storage: a translation unit
// that needs an id declares its own array, e.g.
//     static const Vst3_TUID kComponentIid = VST3_IID_IComponent;
// That keeps the header free of objects (no unused-variable warnings in C, no ODR questions in
// C++) and lets each user choose static or extern storage. Compare ids with memcmp(a, b, 16).
//
// Slot comments start with a tag: [ui] UI (main) thread, [rt] processing thread, [ui|rt]
// either (so real-time safe: no allocation, no locks), [any] any thread. The processor's
// lifecycle states are created -> initialized -> setup done -> active -> processing. Then come
// the caller, the result on refusal ("refuse:") and who owns each pointer.

#ifndef VD_BINDING_VST3_H
#define VD_BINDING_VST3_H

#include <stdint.h>

// Bumped on every ABI-visible change of this file.
#define VST3_BINDING_VERSION 1
// The VST 3 interface revision these declarations follow.
#define VST3_API_VERSION_MAJOR 3
#define VST3_API_VERSION_MINOR 7
#define VST3_API_VERSION_SUB 14
// The same revision in the form that PClassInfo2.sdkVersion carries.
#define VST3_API_VERSION_STRING "VST 3.7.14"

// No extern "C" block: the header declares types only, no functions or objects. Left with C++
// language linkage, the table slots take the C++ sources' static functions without casts;
// gcc, clang and MSVC use one calling convention for both linkages.

// =============================================================================================
// Platform macros
// =============================================================================================

// Calling convention of every interface slot and of GetPluginFactory. Only 32-bit x86 Windows
// has one of its own; x64 and ARM64 Windows ignore __stdcall (and clang warns about it), and
// elsewhere the platform's C convention applies.
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define VST3_API __stdcall
#else
#define VST3_API
#endif

// 1 selects the COM-compatible result codes and the Microsoft GUID byte order of identifiers,
// which every Windows host uses; 0 selects the set used on Linux and macOS. It follows the
// target unless defined (to 0 or 1) before this header is included, which the compile tests do
// to build the other platform's set. Forcing it changes nothing else: calling convention and
// record layout still follow the real target.
#ifndef VST3_COM_COMPATIBLE
#if defined(_WIN32)
#define VST3_COM_COMPATIBLE 1
#else
#define VST3_COM_COMPATIBLE 0
#endif
#endif
#if VST3_COM_COMPATIBLE != 0 && VST3_COM_COMPATIBLE != 1
#error "VST3_COM_COMPATIBLE must be 0 or 1"
#endif

// VST3_UID(l1, l2, l3, l4) expands to the 16-byte initializer of the id written as four 32-bit
// words, each a hex literal such as 0xE831FF31. Outside Windows each word is stored big-endian, so
// memory reads as the 32 hex digits l1 l2 l3 l4. In COM mode the first 8 bytes follow the Microsoft
// GUID layout: l1 little-endian, then the high and the low half of l2, each little-endian; l3 and
// l4 stay big-endian. Use it only as an initializer (its braces hold commas). The text form of an
// id is the same everywhere: the 32 hex digits of l1 l2 l3 l4.
#ifdef __cplusplus
#define VST3_UID_BYTE_(word, shift) static_cast<char>(((word) >> (shift)) & 0xFFu)
#else
#define VST3_UID_BYTE_(word, shift) ((char)(((word) >> (shift)) & 0xFFu))
#endif
#define VST3_UID_BE_(w)                                                                            \
    VST3_UID_BYTE_(w, 24), VST3_UID_BYTE_(w, 16), VST3_UID_BYTE_(w, 8), VST3_UID_BYTE_(w, 0)
#if VST3_COM_COMPATIBLE
#define VST3_UID(l1, l2, l3, l4)                                                                   \
    {                                                                                              \
        VST3_UID_BYTE_(l1, 0), VST3_UID_BYTE_(l1, 8), VST3_UID_BYTE_(l1, 16),                      \
            VST3_UID_BYTE_(l1, 24), VST3_UID_BYTE_(l2, 16), VST3_UID_BYTE_(l2, 24),                \
            VST3_UID_BYTE_(l2, 0), VST3_UID_BYTE_(l2, 8), VST3_UID_BE_(l3), VST3_UID_BE_(l4)       \
    }
#else
#define VST3_UID(l1, l2, l3, l4)                                                                   \
    {                                                                                              \
        VST3_UID_BE_(l1), VST3_UID_BE_(l2), VST3_UID_BE_(l3), VST3_UID_BE_(l4)                     \
    }
#endif

// Compile-time checks in both languages; C11 spells the keyword differently.
#if defined(__cplusplus)
#define VST3_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#define VST3_ALIGNOF(type) alignof(type)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VST3_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#define VST3_ALIGNOF(type) _Alignof(type)
#else
#error "binding/vst3.h needs C11 or C++11 or later"
#endif

// offsetof lives in <stddef.h>, which this header does not include; gcc and clang provide the
// builtin. Other compilers get the size and alignment checks only.
#if defined(__GNUC__) || defined(__clang__)
#define VST3_HAS_OFFSETOF 1
#define VST3_OFFSETOF(type, member) __builtin_offsetof(type, member)
#else
#define VST3_HAS_OFFSETOF 0
#endif

// Which record layout the checks below expect. The 64-bit targets (x86-64 and arm64 on Linux,
// macOS and Windows) share one layout. 32-bit x86 differs in where doubles go: Windows aligns
// them to 8, the System V i386 ABI (Linux, macOS) to 4 inside records.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define VST3_LAYOUT_64 1
#define VST3_LAYOUT_WIN32 0
#define VST3_LAYOUT_I386 0
#elif defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define VST3_LAYOUT_64 0
#define VST3_LAYOUT_WIN32 1
#define VST3_LAYOUT_I386 0
#elif defined(__i386__)
#define VST3_LAYOUT_64 0
#define VST3_LAYOUT_WIN32 0
#define VST3_LAYOUT_I386 1
// Alignment of the processing records there: 4 under System V i386, 1 on macOS (packed).
#if defined(__APPLE__)
#define VST3_I386_RECORD_ALIGN 1
#else
#define VST3_I386_RECORD_ALIGN 4
#endif
#else
// Another 32-bit target: records whose layout depends on double alignment go unchecked.
#define VST3_LAYOUT_64 0
#define VST3_LAYOUT_WIN32 0
#define VST3_LAYOUT_I386 0
#endif

#define VST3_CHECK_SIZE(type, size) VST3_STATIC_ASSERT(sizeof(type) == (size), "sizeof " #type)
#define VST3_CHECK_ALIGN(type, align)                                                              \
    VST3_STATIC_ASSERT(VST3_ALIGNOF(type) == (align), "alignment of " #type)
// A table of n slots is n function pointers with no padding.
#define VST3_CHECK_SLOTS(table, n)                                                                 \
    VST3_STATIC_ASSERT(sizeof(table) == (n) * sizeof(void (*)(void)), "slot count of " #table)
#if VST3_HAS_OFFSETOF
#define VST3_CHECK_OFFSET(type, member, offset)                                                    \
    VST3_STATIC_ASSERT(VST3_OFFSETOF(type, member) == (offset), "offset of " #type "." #member)
#else
#define VST3_CHECK_OFFSET(type, member, offset)                                                    \
    VST3_STATIC_ASSERT(1, "offsetof unavailable on this compiler")
#endif

// =============================================================================================
// Scalar types
// =============================================================================================

// Plain `char`, so its signedness follows the target (unsigned on ARM Linux): compare id bytes
// as unsigned char.
typedef char Vst3_int8;
typedef uint8_t Vst3_uint8;
typedef int16_t Vst3_int16;
typedef uint16_t Vst3_uint16;
typedef int32_t Vst3_int32;
typedef uint32_t Vst3_uint32;
typedef int64_t Vst3_int64;
typedef uint64_t Vst3_uint64;
typedef int64_t Vst3_TSize;

// Result of most slots; the values are in the next section.
typedef int32_t Vst3_tresult;

// Boolean argument of the interface: one byte, 0 false, anything else true. Never C++ `bool`.
typedef uint8_t Vst3_TBool;

// 8-bit text: UTF-8 in the module's strings, NUL-terminated.
typedef char Vst3_char8;

// One UTF-16 code unit. C++ uses char16_t so that u"" literals fit; C uses uint16_t, the same
// size, alignment and signedness as C11's char16_t, so both languages see one ABI.
#ifdef __cplusplus
typedef char16_t Vst3_char16;
#else
typedef uint16_t Vst3_char16;
#endif
typedef Vst3_char16 Vst3_TChar;

// UTF-16 text field of 128 code units, NUL-terminated within them (at most 127 characters).
typedef Vst3_TChar Vst3_String128[128];

// 8-bit string pointer. As a class or interface id it points at 16 binary bytes (a TUID), not
// at NUL-terminated text.
typedef const Vst3_char8* Vst3_FIDString;
typedef const Vst3_char8* Vst3_CString;

// Interface or class identifier: 16 bytes in platform order (see VST3_UID). Decays to a
// pointer when passed.
typedef char Vst3_TUID[16];

// Parameter identifier. The module's ids are 0..0x7FFFFFFF; 0x80000000 and above belong to
// the host; Vst3_kNoParamId marks "none".
typedef uint32_t Vst3_ParamID;
// Parameter value, normalized to 0..1.
typedef double Vst3_ParamValue;

typedef float Vst3_Sample32;
typedef double Vst3_Sample64;
typedef double Vst3_SampleRate;    // Hz
typedef int64_t Vst3_TSamples;     // a count or position in samples
typedef double Vst3_TQuarterNotes; // musical time in quarter notes

// Bit sets of speakers (Vst3_kSpeaker*); an arrangement is the set of a bus's speakers.
typedef uint64_t Vst3_Speaker;
typedef uint64_t Vst3_SpeakerArrangement;

// Enumerated arguments are passed as these int32 typedefs, never as C or C++ enum types.
typedef int32_t Vst3_MediaType;    // Vst3_kAudio, Vst3_kEvent
typedef int32_t Vst3_BusDirection; // Vst3_kInput, Vst3_kOutput
typedef int32_t Vst3_BusType;      // Vst3_kMain, Vst3_kAux
typedef int32_t Vst3_IoMode;       // Vst3_kSimple, Vst3_kAdvanced, Vst3_kOfflineProcessing
typedef int32_t Vst3_UnitID;       // Vst3_kRootUnitId or a unit declared by the controller
typedef int32_t Vst3_ProgramListID;
typedef int32_t Vst3_KnobMode;   // Vst3_kCircularMode, Vst3_kRelativCircularMode, Vst3_kLinearMode
typedef int16_t Vst3_CtrlNumber; // 0..127 MIDI CC, then Vst3_kAfterTouch, Vst3_kPitchBend

// Return type of the module's entry and exit exports (ModuleEntry and friends): a one-byte
// language bool, unlike Vst3_TBool.
#ifdef __cplusplus
typedef bool Vst3_EntryBool;
#else
typedef _Bool Vst3_EntryBool;
#endif

VST3_CHECK_SIZE(Vst3_TBool, 1);
VST3_CHECK_SIZE(Vst3_char16, 2);
VST3_CHECK_SIZE(Vst3_String128, 256);
VST3_CHECK_SIZE(Vst3_TUID, 16);
VST3_CHECK_SIZE(Vst3_ParamValue, 8);
VST3_CHECK_SIZE(Vst3_SpeakerArrangement, 8);
VST3_CHECK_SIZE(Vst3_EntryBool, 1);

// =============================================================================================
// Result codes
// =============================================================================================

// kResultTrue equals kResultOk (0) and kResultFalse is 1 in both sets, so a success test is
// `r == Vst3_kResultOk`, never a truth test of r. The error values differ per platform.
#if VST3_COM_COMPATIBLE
// HRESULTs: INT32_MIN + x is the int32 whose bits read 0x80000000 | x, without a cast.
enum
{
    Vst3_kNoInterface = INT32_MIN + 0x00004002,     // 0x80004002 E_NOINTERFACE
    Vst3_kResultOk = 0,                             // S_OK
    Vst3_kResultTrue = Vst3_kResultOk,              // S_OK
    Vst3_kResultFalse = 1,                          // S_FALSE
    Vst3_kInvalidArgument = INT32_MIN + 0x00070057, // 0x80070057 E_INVALIDARG
    Vst3_kNotImplemented = INT32_MIN + 0x00004001,  // 0x80004001 E_NOTIMPL
    Vst3_kInternalError = INT32_MIN + 0x00004005,   // 0x80004005 E_FAIL
    Vst3_kNotInitialized = INT32_MIN + 0x0000FFFF,  // 0x8000FFFF E_UNEXPECTED
    Vst3_kOutOfMemory = INT32_MIN + 0x0007000E      // 0x8007000E E_OUTOFMEMORY
};
#else
enum
{
    Vst3_kNoInterface = -1,
    Vst3_kResultOk = 0,
    Vst3_kResultTrue = Vst3_kResultOk,
    Vst3_kResultFalse = 1,
    Vst3_kInvalidArgument = 2,
    Vst3_kNotImplemented = 3,
    Vst3_kInternalError = 4,
    Vst3_kNotInitialized = 5,
    Vst3_kOutOfMemory = 6
};
#endif

// =============================================================================================
// Constants: enumerations and flags
// =============================================================================================
// Values that fit `int` are enumerators of anonymous enums (the enum types themselves are never
// used); uint32 and uint64 values are macros of exactly that type (UINT32_C, UINT64_C), because
// C limits enumerators to int. Seen from C++ the header has no C-style cast, so C++ users may
// build with -Wold-style-cast.

// MediaTypes: what a bus carries.
enum
{
    Vst3_kAudio = 0,
    Vst3_kEvent = 1,
    Vst3_kNumMediaTypes = 2
};

// BusDirections.
enum
{
    Vst3_kInput = 0,
    Vst3_kOutput = 1
};

// BusTypes. Main buses are listed before aux buses.
enum
{
    Vst3_kMain = 0,
    Vst3_kAux = 1
};

// BusInfo.flags bits.
enum
{
    Vst3_BusInfo_kDefaultActive = 1 << 0,   // the host should activate the bus at first
    Vst3_BusInfo_kIsControlVoltage = 1 << 1 // the bus carries control voltage, not audio
};

// SymbolicSampleSizes: which member of AudioBusBuffers' union is valid.
enum
{
    Vst3_kSample32 = 0,
    Vst3_kSample64 = 1
};

// ProcessModes.
enum
{
    Vst3_kRealtime = 0,
    Vst3_kPrefetch = 1,
    Vst3_kOffline = 2
};

// IoModes (IComponent.setIoMode).
enum
{
    Vst3_kSimple = 0,
    Vst3_kAdvanced = 1,
    Vst3_kOfflineProcessing = 2
};

// Speakers (bits of a SpeakerArrangement) and the arrangements this module uses.
#define Vst3_kSpeakerL (UINT64_C(1) << 0)
#define Vst3_kSpeakerR (UINT64_C(1) << 1)
#define Vst3_kSpeakerC (UINT64_C(1) << 2)
#define Vst3_kSpeakerLfe (UINT64_C(1) << 3)
#define Vst3_kSpeakerLs (UINT64_C(1) << 4)
#define Vst3_kSpeakerRs (UINT64_C(1) << 5)
#define Vst3_kSpeakerM (UINT64_C(1) << 19) // the single speaker of a mono bus
#define Vst3_SpeakerArr_kEmpty UINT64_C(0)
#define Vst3_SpeakerArr_kMono Vst3_kSpeakerM
#define Vst3_SpeakerArr_kStereo (Vst3_kSpeakerL | Vst3_kSpeakerR)

// ParameterInfo.flags bits.
enum
{
    Vst3_ParameterInfo_kNoFlags = 0,
    Vst3_ParameterInfo_kCanAutomate = 1 << 0,
    Vst3_ParameterInfo_kIsReadOnly = 1 << 1,
    Vst3_ParameterInfo_kIsWrapAround = 1 << 2,
    Vst3_ParameterInfo_kIsList = 1 << 3,
    Vst3_ParameterInfo_kIsHidden = 1 << 4,
    Vst3_ParameterInfo_kIsProgramChange = 1 << 15,
    Vst3_ParameterInfo_kIsBypass = 1 << 16
};

// Parameter id that names no parameter.
#define Vst3_kNoParamId UINT32_C(0xFFFFFFFF)

// Units and program lists (ParameterInfo.unitId).
enum
{
    Vst3_kRootUnitId = 0,
    Vst3_kNoParentUnitId = -1,
    Vst3_kNoProgramListId = -1
};

// IBStream.seek modes.
enum
{
    Vst3_IBStream_kIBSeekSet = 0, // from the start
    Vst3_IBStream_kIBSeekCur = 1, // from the current position
    Vst3_IBStream_kIBSeekEnd = 2  // from the end
};

// PFactoryInfo.flags bits and string sizes (bytes, NUL included).
enum
{
    Vst3_PFactoryInfo_kNoFlags = 0,
    Vst3_PFactoryInfo_kClassesDiscardable = 1 << 0,
    Vst3_PFactoryInfo_kLicenseCheck = 1 << 1, // deprecated
    Vst3_PFactoryInfo_kComponentNonDiscardable = 1 << 3,
    Vst3_PFactoryInfo_kUnicode = 1 << 4, // strings are UTF-8 / UTF-16, as in every VST 3 module
    Vst3_PFactoryInfo_kNameSize = 64,
    Vst3_PFactoryInfo_kURLSize = 256,
    Vst3_PFactoryInfo_kEmailSize = 128
};

// PClassInfo cardinality and string sizes; the sizes also hold for PClassInfo2 / PClassInfoW
// (in code units for the UTF-16 fields).
enum
{
    Vst3_PClassInfo_kManyInstances = 0x7FFFFFFF,
    Vst3_PClassInfo_kCategorySize = 32,
    Vst3_PClassInfo_kNameSize = 64,
    Vst3_PClassInfo2_kVendorSize = 64,
    Vst3_PClassInfo2_kVersionSize = 64,
    Vst3_PClassInfo2_kSubCategoriesSize = 128
};

// ComponentFlags: PClassInfo2.classFlags of an audio module class.
enum
{
    Vst3_kDistributable = 1 << 0,      // processor and controller may run on different computers
    Vst3_kSimpleModeSupported = 1 << 1 // works in the host's simple IO mode
};

// IProcessContextRequirements flags: which ProcessContext fields the processor reads.
enum
{
    Vst3_IProcessContextRequirements_kNeedSystemTime = 1 << 0,
    Vst3_IProcessContextRequirements_kNeedContinousTimeSamples = 1 << 1,
    Vst3_IProcessContextRequirements_kNeedProjectTimeMusic = 1 << 2,
    Vst3_IProcessContextRequirements_kNeedBarPositionMusic = 1 << 3,
    Vst3_IProcessContextRequirements_kNeedCycleMusic = 1 << 4,
    Vst3_IProcessContextRequirements_kNeedSamplesToNextClock = 1 << 5,
    Vst3_IProcessContextRequirements_kNeedTempo = 1 << 6,
    Vst3_IProcessContextRequirements_kNeedTimeSignature = 1 << 7,
    Vst3_IProcessContextRequirements_kNeedChord = 1 << 8,
    Vst3_IProcessContextRequirements_kNeedFrameRate = 1 << 9,
    Vst3_IProcessContextRequirements_kNeedTransportState = 1 << 10
};

// IAudioProcessor.getTailSamples results; any other value is the tail length in samples.
#define Vst3_kNoTail UINT32_C(0)
#define Vst3_kInfiniteTail UINT32_C(0xFFFFFFFF)

// RestartFlags: the argument of IComponentHandler.restartComponent.
enum
{
    Vst3_kReloadComponent = 1 << 0,
    Vst3_kIoChanged = 1 << 1,
    Vst3_kParamValuesChanged = 1 << 2,
    Vst3_kLatencyChanged = 1 << 3,
    Vst3_kParamTitlesChanged = 1 << 4,
    Vst3_kMidiCCAssignmentChanged = 1 << 5,
    Vst3_kNoteExpressionChanged = 1 << 6,
    Vst3_kIoTitlesChanged = 1 << 7,
    Vst3_kPrefetchableSupportChanged = 1 << 8,
    Vst3_kRoutingInfoChanged = 1 << 9,
    Vst3_kKeyswitchChanged = 1 << 10,
    Vst3_kParamIDMappingChanged = 1 << 11
};

// KnobModes (IEditController2).
enum
{
    Vst3_kCircularMode = 0,
    Vst3_kRelativCircularMode = 1,
    Vst3_kLinearMode = 2
};

// CtrlNumber values of IMidiMapping: 0..127 are MIDI CC numbers (a few named here), then the
// two controllers that are not CCs. The last three are only for legacy MIDI CC output events.
enum
{
    Vst3_kCtrlModWheel = 1,
    Vst3_kCtrlVolume = 7,
    Vst3_kCtrlPan = 10,
    Vst3_kCtrlExpression = 11,
    Vst3_kCtrlSustainOnOff = 64,
    Vst3_kAfterTouch = 128,
    Vst3_kPitchBend = 129,
    Vst3_kCountCtrlNumber = 130,
    Vst3_kCtrlProgramChange = 130,
    Vst3_kCtrlPolyPressure = 131,
    Vst3_kCtrlQuarterFrame = 132
};

// =============================================================================================
// Records
// =============================================================================================

// Interface objects named by records and tables before their own section.
typedef struct Vst3_FUnknown Vst3_FUnknown;
typedef struct Vst3_IPluginBase Vst3_IPluginBase;
typedef struct Vst3_IPluginFactory Vst3_IPluginFactory;
typedef struct Vst3_IPluginFactory2 Vst3_IPluginFactory2;
typedef struct Vst3_IPluginFactory3 Vst3_IPluginFactory3;
typedef struct Vst3_IComponent Vst3_IComponent;
typedef struct Vst3_IAudioProcessor Vst3_IAudioProcessor;
typedef struct Vst3_IProcessContextRequirements Vst3_IProcessContextRequirements;
typedef struct Vst3_IEditController Vst3_IEditController;
typedef struct Vst3_IMidiMapping Vst3_IMidiMapping;
typedef struct Vst3_IComponentHandler Vst3_IComponentHandler;
typedef struct Vst3_IBStream Vst3_IBStream;
typedef struct Vst3_IParameterChanges Vst3_IParameterChanges;
typedef struct Vst3_IParamValueQueue Vst3_IParamValueQueue;
typedef struct Vst3_IConnectionPoint Vst3_IConnectionPoint;
// Only passed through by this module, so left incomplete.
typedef struct Vst3_IEventList Vst3_IEventList;
typedef struct Vst3_IPlugView Vst3_IPlugView;
typedef struct Vst3_IMessage Vst3_IMessage;
typedef struct Vst3_ProcessContext Vst3_ProcessContext;

// The factory records have natural alignment (nothing wider than 4 bytes), so they are laid
// out the same on every target.

// Filled by the module in IPluginFactory.getFactoryInfo, into a record the host owns.
typedef struct Vst3_PFactoryInfo
{
    Vst3_char8 vendor[Vst3_PFactoryInfo_kNameSize]; // UTF-8, NUL-terminated
    Vst3_char8 url[Vst3_PFactoryInfo_kURLSize];     // UTF-8, NUL-terminated; may be empty
    Vst3_char8 email[Vst3_PFactoryInfo_kEmailSize]; // UTF-8, NUL-terminated; may be empty
    Vst3_int32 flags;                               // Vst3_PFactoryInfo_k* bits
} Vst3_PFactoryInfo;

VST3_CHECK_SIZE(Vst3_PFactoryInfo, 452);
VST3_CHECK_ALIGN(Vst3_PFactoryInfo, 4);
VST3_CHECK_OFFSET(Vst3_PFactoryInfo, vendor, 0);
VST3_CHECK_OFFSET(Vst3_PFactoryInfo, url, 64);
VST3_CHECK_OFFSET(Vst3_PFactoryInfo, email, 320);
VST3_CHECK_OFFSET(Vst3_PFactoryInfo, flags, 448);

// Filled by the module in IPluginFactory.getClassInfo, into a record the host owns.
typedef struct Vst3_PClassInfo
{
    Vst3_TUID cid;                                      // class id, 16 bytes in platform order
    Vst3_int32 cardinality;                             // Vst3_PClassInfo_kManyInstances
    Vst3_char8 category[Vst3_PClassInfo_kCategorySize]; // "Audio Module Class" or
                                                        // "Component Controller Class"
    Vst3_char8 name[Vst3_PClassInfo_kNameSize];         // UTF-8, NUL-terminated
} Vst3_PClassInfo;

VST3_CHECK_SIZE(Vst3_PClassInfo, 116);
VST3_CHECK_ALIGN(Vst3_PClassInfo, 4);
VST3_CHECK_OFFSET(Vst3_PClassInfo, cid, 0);
VST3_CHECK_OFFSET(Vst3_PClassInfo, cardinality, 16);
VST3_CHECK_OFFSET(Vst3_PClassInfo, category, 20);
VST3_CHECK_OFFSET(Vst3_PClassInfo, name, 52);

// PClassInfo plus the version and sub-category fields; filled by the module in
// IPluginFactory2.getClassInfo2, into a record the host owns.
typedef struct Vst3_PClassInfo2
{
    Vst3_TUID cid;                                      // as in PClassInfo
    Vst3_int32 cardinality;                             // as in PClassInfo
    Vst3_char8 category[Vst3_PClassInfo_kCategorySize]; // as in PClassInfo
    Vst3_char8 name[Vst3_PClassInfo_kNameSize];         // as in PClassInfo
    Vst3_uint32 classFlags; // Vst3_kDistributable / Vst3_kSimpleModeSupported; 0 for controllers
    Vst3_char8 subCategories[Vst3_PClassInfo2_kSubCategoriesSize]; // "Fx|Distortion|Mono" etc.,
                                                                   // parts joined by '|'
    Vst3_char8 vendor[Vst3_PClassInfo2_kVendorSize];      // UTF-8; empty means the factory's vendor
    Vst3_char8 version[Vst3_PClassInfo2_kVersionSize];    // UTF-8, "1.3.0.1" style
    Vst3_char8 sdkVersion[Vst3_PClassInfo2_kVersionSize]; // VST3_API_VERSION_STRING
} Vst3_PClassInfo2;

VST3_CHECK_SIZE(Vst3_PClassInfo2, 440);
VST3_CHECK_ALIGN(Vst3_PClassInfo2, 4);
VST3_CHECK_OFFSET(Vst3_PClassInfo2, cid, 0);
VST3_CHECK_OFFSET(Vst3_PClassInfo2, cardinality, 16);
VST3_CHECK_OFFSET(Vst3_PClassInfo2, category, 20);
VST3_CHECK_OFFSET(Vst3_PClassInfo2, name, 52);
VST3_CHECK_OFFSET(Vst3_PClassInfo2, classFlags, 116);
VST3_CHECK_OFFSET(Vst3_PClassInfo2, subCategories, 120);
VST3_CHECK_OFFSET(Vst3_PClassInfo2, vendor, 248);
VST3_CHECK_OFFSET(Vst3_PClassInfo2, version, 312);
VST3_CHECK_OFFSET(Vst3_PClassInfo2, sdkVersion, 376);

// PClassInfo2 with the human-readable strings in UTF-16; category and subCategories stay 8-bit.
// Filled by the module in IPluginFactory3.getClassInfoUnicode, into a record the host owns.
typedef struct Vst3_PClassInfoW
{
    Vst3_TUID cid;                                                 // as in PClassInfo
    Vst3_int32 cardinality;                                        // as in PClassInfo
    Vst3_char8 category[Vst3_PClassInfo_kCategorySize];            // 8-bit, as in PClassInfo
    Vst3_char16 name[Vst3_PClassInfo_kNameSize];                   // UTF-16, NUL-terminated
    Vst3_uint32 classFlags;                                        // as in PClassInfo2
    Vst3_char8 subCategories[Vst3_PClassInfo2_kSubCategoriesSize]; // 8-bit, as in PClassInfo2
    Vst3_char16 vendor[Vst3_PClassInfo2_kVendorSize];              // UTF-16, NUL-terminated
    Vst3_char16 version[Vst3_PClassInfo2_kVersionSize];            // UTF-16, NUL-terminated
    Vst3_char16 sdkVersion[Vst3_PClassInfo2_kVersionSize];         // UTF-16, NUL-terminated
} Vst3_PClassInfoW;

VST3_CHECK_SIZE(Vst3_PClassInfoW, 696);
VST3_CHECK_ALIGN(Vst3_PClassInfoW, 4);
VST3_CHECK_OFFSET(Vst3_PClassInfoW, cid, 0);
VST3_CHECK_OFFSET(Vst3_PClassInfoW, cardinality, 16);
VST3_CHECK_OFFSET(Vst3_PClassInfoW, category, 20);
VST3_CHECK_OFFSET(Vst3_PClassInfoW, name, 52);
VST3_CHECK_OFFSET(Vst3_PClassInfoW, classFlags, 180);
VST3_CHECK_OFFSET(Vst3_PClassInfoW, subCategories, 184);
VST3_CHECK_OFFSET(Vst3_PClassInfoW, vendor, 312);
VST3_CHECK_OFFSET(Vst3_PClassInfoW, version, 440);
VST3_CHECK_OFFSET(Vst3_PClassInfoW, sdkVersion, 568);

// The processing records use natural alignment; they must never be declared packed. The one
// exception is 32-bit x86 macOS, where these records have always been byte-packed (a legacy of
// the platform); their offsets there still equal the i386 Linux ones.
#if defined(__APPLE__) && defined(__i386__)
#pragma pack(push, 1)
#endif

// One parameter as the controller describes it; filled by the module in
// IEditController.getParameterInfo, into a record the host owns.
typedef struct Vst3_ParameterInfo
{
    Vst3_ParamID id;                        // 0..0x7FFFFFFF, stable across versions
    Vst3_String128 title;                   // UTF-16, e.g. "Drive"
    Vst3_String128 shortTitle;              // UTF-16, e.g. "Drv"; may be empty
    Vst3_String128 units;                   // UTF-16, e.g. "dB"; may be empty
    Vst3_int32 stepCount;                   // 0 continuous, 1 toggle, n: n + 1 discrete states
    Vst3_ParamValue defaultNormalizedValue; // 0..1
    Vst3_UnitID unitId;                     // Vst3_kRootUnitId unless the module has units
    Vst3_int32 flags;                       // Vst3_ParameterInfo_k* bits
} Vst3_ParameterInfo;

VST3_CHECK_SIZE(Vst3_ParameterInfo, 792);
VST3_CHECK_OFFSET(Vst3_ParameterInfo, id, 0);
VST3_CHECK_OFFSET(Vst3_ParameterInfo, title, 4);
VST3_CHECK_OFFSET(Vst3_ParameterInfo, shortTitle, 260);
VST3_CHECK_OFFSET(Vst3_ParameterInfo, units, 516);
VST3_CHECK_OFFSET(Vst3_ParameterInfo, stepCount, 772);
VST3_CHECK_OFFSET(Vst3_ParameterInfo, defaultNormalizedValue, 776);
VST3_CHECK_OFFSET(Vst3_ParameterInfo, unitId, 784);
VST3_CHECK_OFFSET(Vst3_ParameterInfo, flags, 788);
#if VST3_LAYOUT_64 || VST3_LAYOUT_WIN32
VST3_CHECK_ALIGN(Vst3_ParameterInfo, 8);
#elif VST3_LAYOUT_I386
VST3_CHECK_ALIGN(Vst3_ParameterInfo, VST3_I386_RECORD_ALIGN);
#endif

// One bus as the processor describes it; filled by the module in IComponent.getBusInfo, into
// a record the host owns.
typedef struct Vst3_BusInfo
{
    Vst3_MediaType mediaType;    // Vst3_kAudio or Vst3_kEvent
    Vst3_BusDirection direction; // Vst3_kInput or Vst3_kOutput
    Vst3_int32 channelCount;     // channels of the current arrangement (1 for mono)
    Vst3_String128 name;         // UTF-16, shown by the host
    Vst3_BusType busType;        // Vst3_kMain or Vst3_kAux
    Vst3_uint32 flags;           // Vst3_BusInfo_k* bits
} Vst3_BusInfo;

VST3_CHECK_SIZE(Vst3_BusInfo, 276);
VST3_CHECK_OFFSET(Vst3_BusInfo, mediaType, 0);
VST3_CHECK_OFFSET(Vst3_BusInfo, direction, 4);
VST3_CHECK_OFFSET(Vst3_BusInfo, channelCount, 8);
VST3_CHECK_OFFSET(Vst3_BusInfo, name, 12);
VST3_CHECK_OFFSET(Vst3_BusInfo, busType, 268);
VST3_CHECK_OFFSET(Vst3_BusInfo, flags, 272);
#if VST3_LAYOUT_64 || VST3_LAYOUT_WIN32
VST3_CHECK_ALIGN(Vst3_BusInfo, 4);
#elif VST3_LAYOUT_I386
VST3_CHECK_ALIGN(Vst3_BusInfo, VST3_I386_RECORD_ALIGN);
#endif

// A routing question and its answer in IComponent.getRoutingInfo: the host fills the input
// record and owns both.
typedef struct Vst3_RoutingInfo
{
    Vst3_MediaType mediaType; // Vst3_kAudio or Vst3_kEvent
    Vst3_int32 busIndex;      // 0..bus count - 1
    Vst3_int32 channel;       // 0..channelCount - 1, or -1 for all channels
} Vst3_RoutingInfo;

VST3_CHECK_SIZE(Vst3_RoutingInfo, 12);
VST3_CHECK_OFFSET(Vst3_RoutingInfo, mediaType, 0);
VST3_CHECK_OFFSET(Vst3_RoutingInfo, busIndex, 4);
VST3_CHECK_OFFSET(Vst3_RoutingInfo, channel, 8);
#if VST3_LAYOUT_64 || VST3_LAYOUT_WIN32
VST3_CHECK_ALIGN(Vst3_RoutingInfo, 4);
#elif VST3_LAYOUT_I386
VST3_CHECK_ALIGN(Vst3_RoutingInfo, VST3_I386_RECORD_ALIGN);
#endif

// Processing parameters handed to IAudioProcessor.setupProcessing; host-owned, the module
// copies what it needs.
typedef struct Vst3_ProcessSetup
{
    Vst3_int32 processMode;        // Vst3_kRealtime, Vst3_kPrefetch or Vst3_kOffline
    Vst3_int32 symbolicSampleSize; // Vst3_kSample32 or Vst3_kSample64
    Vst3_int32 maxSamplesPerBlock; // >= 1, upper bound of ProcessData.numSamples
    Vst3_SampleRate sampleRate;    // Hz, > 0
} Vst3_ProcessSetup;

VST3_CHECK_OFFSET(Vst3_ProcessSetup, processMode, 0);
VST3_CHECK_OFFSET(Vst3_ProcessSetup, symbolicSampleSize, 4);
VST3_CHECK_OFFSET(Vst3_ProcessSetup, maxSamplesPerBlock, 8);
#if VST3_LAYOUT_64 || VST3_LAYOUT_WIN32
VST3_CHECK_SIZE(Vst3_ProcessSetup, 24);
VST3_CHECK_ALIGN(Vst3_ProcessSetup, 8);
VST3_CHECK_OFFSET(Vst3_ProcessSetup, sampleRate, 16); // 4 bytes of padding before it
#elif VST3_LAYOUT_I386
VST3_CHECK_SIZE(Vst3_ProcessSetup, 20);
VST3_CHECK_ALIGN(Vst3_ProcessSetup, VST3_I386_RECORD_ALIGN);
VST3_CHECK_OFFSET(Vst3_ProcessSetup, sampleRate, 12);
#endif

// The channels of one audio bus for one process call. Host-owned, like the sample memory it
// points at; valid until process returns. Inputs and outputs may point at the same memory.
typedef struct Vst3_AudioBusBuffers
{
    Vst3_int32 numChannels;   // channels of the bus's arrangement, also for an inactive bus
    Vst3_uint64 silenceFlags; // bit n set: channel n is all zeros (host sets inputs, module
                              // sets outputs)
    union
    {
        Vst3_Sample32** channelBuffers32; // symbolicSampleSize Vst3_kSample32: numChannels
                                          // pointers to numSamples samples each
        Vst3_Sample64** channelBuffers64; // Vst3_kSample64: the same with doubles
    };                                    // an inactive bus may carry NULL channel pointers
} Vst3_AudioBusBuffers;

VST3_CHECK_OFFSET(Vst3_AudioBusBuffers, numChannels, 0);
#if VST3_LAYOUT_64 || VST3_LAYOUT_WIN32
VST3_CHECK_SIZE(Vst3_AudioBusBuffers, 24);
VST3_CHECK_ALIGN(Vst3_AudioBusBuffers, 8);
VST3_CHECK_OFFSET(Vst3_AudioBusBuffers, silenceFlags, 8); // 4 bytes of padding before it
VST3_CHECK_OFFSET(Vst3_AudioBusBuffers, channelBuffers32, 16);
VST3_CHECK_OFFSET(Vst3_AudioBusBuffers, channelBuffers64, 16);
#elif VST3_LAYOUT_I386
VST3_CHECK_SIZE(Vst3_AudioBusBuffers, 16);
VST3_CHECK_ALIGN(Vst3_AudioBusBuffers, VST3_I386_RECORD_ALIGN);
VST3_CHECK_OFFSET(Vst3_AudioBusBuffers, silenceFlags, 4);
VST3_CHECK_OFFSET(Vst3_AudioBusBuffers, channelBuffers32, 12);
VST3_CHECK_OFFSET(Vst3_AudioBusBuffers, channelBuffers64, 12);
#endif

// Everything one IAudioProcessor.process call works on. Host-owned, valid until process
// returns; the module writes only the output samples and silence flags and what it reports
// through the output parameter changes and events.
typedef struct Vst3_ProcessData
{
    Vst3_int32 processMode;        // as in ProcessSetup
    Vst3_int32 symbolicSampleSize; // as in ProcessSetup; selects the AudioBusBuffers member
    Vst3_int32 numSamples;         // 1..maxSamplesPerBlock, or 0 with no buffers: a parameter flush
    Vst3_int32 numInputs;          // entries in inputs: one per audio input bus, active or not
    Vst3_int32 numOutputs;         // entries in outputs: one per audio output bus
    Vst3_AudioBusBuffers* inputs;  // NULL when numInputs is 0
    Vst3_AudioBusBuffers* outputs; // NULL when numOutputs is 0
    Vst3_IParameterChanges* inputParameterChanges;  // changes for this block; may be NULL
    Vst3_IParameterChanges* outputParameterChanges; // where the module reports; may be NULL
    Vst3_IEventList* inputEvents;                   // may be NULL
    Vst3_IEventList* outputEvents;                  // may be NULL
    Vst3_ProcessContext* processContext;            // transport and tempo; may be NULL
} Vst3_ProcessData;

VST3_CHECK_OFFSET(Vst3_ProcessData, processMode, 0);
VST3_CHECK_OFFSET(Vst3_ProcessData, symbolicSampleSize, 4);
VST3_CHECK_OFFSET(Vst3_ProcessData, numSamples, 8);
VST3_CHECK_OFFSET(Vst3_ProcessData, numInputs, 12);
VST3_CHECK_OFFSET(Vst3_ProcessData, numOutputs, 16);
#if VST3_LAYOUT_64
VST3_CHECK_SIZE(Vst3_ProcessData, 80);
VST3_CHECK_ALIGN(Vst3_ProcessData, 8);
VST3_CHECK_OFFSET(Vst3_ProcessData, inputs, 24); // 4 bytes of padding before it
VST3_CHECK_OFFSET(Vst3_ProcessData, outputs, 32);
VST3_CHECK_OFFSET(Vst3_ProcessData, inputParameterChanges, 40);
VST3_CHECK_OFFSET(Vst3_ProcessData, outputParameterChanges, 48);
VST3_CHECK_OFFSET(Vst3_ProcessData, inputEvents, 56);
VST3_CHECK_OFFSET(Vst3_ProcessData, outputEvents, 64);
VST3_CHECK_OFFSET(Vst3_ProcessData, processContext, 72);
#elif VST3_LAYOUT_WIN32 || VST3_LAYOUT_I386
VST3_CHECK_SIZE(Vst3_ProcessData, 48);
#if VST3_LAYOUT_WIN32
VST3_CHECK_ALIGN(Vst3_ProcessData, 4);
#else
VST3_CHECK_ALIGN(Vst3_ProcessData, VST3_I386_RECORD_ALIGN);
#endif
VST3_CHECK_OFFSET(Vst3_ProcessData, inputs, 20);
VST3_CHECK_OFFSET(Vst3_ProcessData, outputs, 24);
VST3_CHECK_OFFSET(Vst3_ProcessData, inputParameterChanges, 28);
VST3_CHECK_OFFSET(Vst3_ProcessData, outputParameterChanges, 32);
VST3_CHECK_OFFSET(Vst3_ProcessData, inputEvents, 36);
VST3_CHECK_OFFSET(Vst3_ProcessData, outputEvents, 40);
VST3_CHECK_OFFSET(Vst3_ProcessData, processContext, 44);
#endif

#if defined(__APPLE__) && defined(__i386__)
#pragma pack(pop)
#endif

// =============================================================================================
// FUnknown: interface lookup and reference counting; slots 0-2 of every table
// =============================================================================================

#define VST3_IID_FUnknown VST3_UID(0x00000000, 0x00000000, 0xC0000000, 0x00000046)

typedef struct Vst3_FUnknownVtbl
{
    // [any] Any caller. On success stores in *obj the sub-object that implements `iid` (16
    // bytes, borrowed), already addRef'd: the caller releases it. refuse: kNoInterface with
    // *obj = NULL (a NULL iid included); kInvalidArgument for a NULL obj.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_FUnknown* self, const Vst3_TUID iid, void** obj);
    // [any] Any holder of a reference, from any thread (the module's counts are atomic).
    // Returns the new count.
    Vst3_uint32(VST3_API* addRef)(Vst3_FUnknown* self);
    // [any] Any holder of a reference, from any thread. Returns the new count; at 0 the object
    // is destroyed.
    Vst3_uint32(VST3_API* release)(Vst3_FUnknown* self);
} Vst3_FUnknownVtbl;
VST3_CHECK_SLOTS(Vst3_FUnknownVtbl, 3);

struct Vst3_FUnknown
{
    const Vst3_FUnknownVtbl* vtbl;
};

// =============================================================================================
// IPluginBase: initialize / terminate of a component or controller
// =============================================================================================

#define VST3_IID_IPluginBase VST3_UID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)

typedef struct Vst3_IPluginBaseVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; success addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IPluginBase* self, const Vst3_TUID iid, void** obj);
    // [any] Returns the new count.
    Vst3_uint32(VST3_API* addRef)(Vst3_IPluginBase* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IPluginBase* self);
    // --- IPluginBase
    // [ui, created] Host, once, after createInstance. context: host-owned (usually an
    // IHostApplication); stored, never called or counted. refuse: kResultFalse when already
    // initialized; the host then releases the object without calling terminate.
    Vst3_tresult(VST3_API* initialize)(Vst3_IPluginBase* self, Vst3_FUnknown* context);
    // [ui, initialized] Host, once, before the last release: drops what initialize took.
    // refuse: kResultFalse when not initialized.
    Vst3_tresult(VST3_API* terminate)(Vst3_IPluginBase* self);
} Vst3_IPluginBaseVtbl;
VST3_CHECK_SLOTS(Vst3_IPluginBaseVtbl, 5);

struct Vst3_IPluginBase
{
    const Vst3_IPluginBaseVtbl* vtbl;
};

// =============================================================================================
// IPluginFactory: the module's class list and instance creation (GetPluginFactory's result)
// =============================================================================================

#define VST3_IID_IPluginFactory VST3_UID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)

typedef struct Vst3_IPluginFactoryVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; kInvalidArgument for a NULL obj. The factory
    // is static: success counts nothing, and a release is harmless.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IPluginFactory* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Always 1: the factory is static, not counted.
    Vst3_uint32(VST3_API* addRef)(Vst3_IPluginFactory* self);
    // [any] Always 1: the factory is never destroyed.
    Vst3_uint32(VST3_API* release)(Vst3_IPluginFactory* self);
    // --- IPluginFactory
    // [ui] Host. Fills the host-owned *info. refuse: kInvalidArgument for NULL.
    Vst3_tresult(VST3_API* getFactoryInfo)(Vst3_IPluginFactory* self, Vst3_PFactoryInfo* info);
    // [ui] Host. Number of classes; getClassInfo* accept 0..count - 1.
    Vst3_int32(VST3_API* countClasses)(Vst3_IPluginFactory* self);
    // [ui] Host. Fills the host-owned *info. refuse: kInvalidArgument for a bad index or NULL.
    Vst3_tresult(VST3_API* getClassInfo)(Vst3_IPluginFactory* self,
                                         Vst3_int32 index,
                                         Vst3_PClassInfo* info);
    // [ui] Host. cid and iid point at 16 id bytes each (not text). On success *obj holds a new
    // object with count 1, owned by the caller. refuse: kNoInterface, with *obj = NULL for an
    // unknown class and *obj untouched for an interface the class lacks; kInvalidArgument for
    // a NULL obj; kOutOfMemory.
    Vst3_tresult(VST3_API* createInstance)(Vst3_IPluginFactory* self,
                                           Vst3_FIDString cid,
                                           Vst3_FIDString iid,
                                           void** obj);
} Vst3_IPluginFactoryVtbl;
VST3_CHECK_SLOTS(Vst3_IPluginFactoryVtbl, 7);

struct Vst3_IPluginFactory
{
    const Vst3_IPluginFactoryVtbl* vtbl;
};

// =============================================================================================
// IPluginFactory2: adds class flags, sub-categories and versions
// =============================================================================================

#define VST3_IID_IPluginFactory2 VST3_UID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)

typedef struct Vst3_IPluginFactory2Vtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; kInvalidArgument for a NULL obj. The factory
    // is static: success counts nothing, and a release is harmless.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IPluginFactory2* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Always 1: the factory is static, not counted.
    Vst3_uint32(VST3_API* addRef)(Vst3_IPluginFactory2* self);
    // [any] Always 1: the factory is never destroyed.
    Vst3_uint32(VST3_API* release)(Vst3_IPluginFactory2* self);
    // --- IPluginFactory
    // [ui] Host. Fills the host-owned *info. refuse: kInvalidArgument for NULL.
    Vst3_tresult(VST3_API* getFactoryInfo)(Vst3_IPluginFactory2* self, Vst3_PFactoryInfo* info);
    // [ui] Host. Number of classes.
    Vst3_int32(VST3_API* countClasses)(Vst3_IPluginFactory2* self);
    // [ui] Host. refuse: kInvalidArgument for a bad index or NULL.
    Vst3_tresult(VST3_API* getClassInfo)(Vst3_IPluginFactory2* self,
                                         Vst3_int32 index,
                                         Vst3_PClassInfo* info);
    // [ui] Host. New object with count 1, caller owns. refuse: kNoInterface (*obj = NULL only
    // for an unknown class), kInvalidArgument for a NULL obj, kOutOfMemory.
    Vst3_tresult(VST3_API* createInstance)(Vst3_IPluginFactory2* self,
                                           Vst3_FIDString cid,
                                           Vst3_FIDString iid,
                                           void** obj);
    // --- IPluginFactory2
    // [ui] Host. Fills the host-owned *info. refuse: kInvalidArgument for a bad index or NULL.
    Vst3_tresult(VST3_API* getClassInfo2)(Vst3_IPluginFactory2* self,
                                          Vst3_int32 index,
                                          Vst3_PClassInfo2* info);
} Vst3_IPluginFactory2Vtbl;
VST3_CHECK_SLOTS(Vst3_IPluginFactory2Vtbl, 8);

struct Vst3_IPluginFactory2
{
    const Vst3_IPluginFactory2Vtbl* vtbl;
};

// =============================================================================================
// IPluginFactory3: adds UTF-16 class info and the host context
// =============================================================================================

#define VST3_IID_IPluginFactory3 VST3_UID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)

typedef struct Vst3_IPluginFactory3Vtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; kInvalidArgument for a NULL obj. The factory
    // is static: success counts nothing, and a release is harmless.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IPluginFactory3* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Always 1: the factory is static, not counted.
    Vst3_uint32(VST3_API* addRef)(Vst3_IPluginFactory3* self);
    // [any] Always 1: the factory is never destroyed.
    Vst3_uint32(VST3_API* release)(Vst3_IPluginFactory3* self);
    // --- IPluginFactory
    // [ui] Host. Fills the host-owned *info. refuse: kInvalidArgument for NULL.
    Vst3_tresult(VST3_API* getFactoryInfo)(Vst3_IPluginFactory3* self, Vst3_PFactoryInfo* info);
    // [ui] Host. Number of classes.
    Vst3_int32(VST3_API* countClasses)(Vst3_IPluginFactory3* self);
    // [ui] Host. refuse: kInvalidArgument for a bad index or NULL.
    Vst3_tresult(VST3_API* getClassInfo)(Vst3_IPluginFactory3* self,
                                         Vst3_int32 index,
                                         Vst3_PClassInfo* info);
    // [ui] Host. New object with count 1, caller owns. refuse: kNoInterface (*obj = NULL only
    // for an unknown class), kInvalidArgument for a NULL obj, kOutOfMemory.
    Vst3_tresult(VST3_API* createInstance)(Vst3_IPluginFactory3* self,
                                           Vst3_FIDString cid,
                                           Vst3_FIDString iid,
                                           void** obj);
    // --- IPluginFactory2
    // [ui] Host. refuse: kInvalidArgument for a bad index or NULL.
    Vst3_tresult(VST3_API* getClassInfo2)(Vst3_IPluginFactory3* self,
                                          Vst3_int32 index,
                                          Vst3_PClassInfo2* info);
    // --- IPluginFactory3
    // [ui] Host. Fills the host-owned *info. refuse: kInvalidArgument for a bad index or NULL.
    Vst3_tresult(VST3_API* getClassInfoUnicode)(Vst3_IPluginFactory3* self,
                                                Vst3_int32 index,
                                                Vst3_PClassInfoW* info);
    // [ui] Host. context: host-owned; not kept, called or counted. refuse: kNotImplemented
    // always: the factory keeps no context.
    Vst3_tresult(VST3_API* setHostContext)(Vst3_IPluginFactory3* self, Vst3_FUnknown* context);
} Vst3_IPluginFactory3Vtbl;
VST3_CHECK_SLOTS(Vst3_IPluginFactory3Vtbl, 10);

struct Vst3_IPluginFactory3
{
    const Vst3_IPluginFactory3Vtbl* vtbl;
};

// =============================================================================================
// IComponent: the processor's buses, activation and state (processor object, UI thread)
// =============================================================================================

#define VST3_IID_IComponent VST3_UID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)

typedef struct Vst3_IComponentVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; kInvalidArgument for a NULL obj. Success
    // addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IComponent* self, const Vst3_TUID iid, void** obj);
    // [any] Returns the new count, shared with the object's other sub-objects.
    Vst3_uint32(VST3_API* addRef)(Vst3_IComponent* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IComponent* self);
    // --- IPluginBase
    // [ui, created] Host. context: stored, not counted. refuse: kResultFalse when already
    // initialized; then release, no terminate.
    Vst3_tresult(VST3_API* initialize)(Vst3_IComponent* self, Vst3_FUnknown* context);
    // [ui, initialized, inactive] Host. Frees the processing memory. refuse: kResultFalse when
    // not initialized.
    Vst3_tresult(VST3_API* terminate)(Vst3_IComponent* self);
    // --- IComponent
    // [ui, created or later] Host. Writes the controller's class id into the host's 16 bytes.
    // refuse: kResultFalse for NULL.
    Vst3_tresult(VST3_API* getControllerClassId)(Vst3_IComponent* self, Vst3_TUID classId);
    // [ui, created, before initialize] Host, optional. refuse: kNotImplemented always (IO
    // modes are ignored).
    Vst3_tresult(VST3_API* setIoMode)(Vst3_IComponent* self, Vst3_IoMode mode);
    // [ui, initialized or later] Host. Number of buses: 1 audio bus per direction, else 0.
    Vst3_int32(VST3_API* getBusCount)(Vst3_IComponent* self,
                                      Vst3_MediaType type,
                                      Vst3_BusDirection dir);
    // [ui, initialized or later] Host. Fills the host-owned *bus. refuse: kInvalidArgument for
    // an unknown type, direction or index, or NULL.
    Vst3_tresult(VST3_API* getBusInfo)(Vst3_IComponent* self,
                                       Vst3_MediaType type,
                                       Vst3_BusDirection dir,
                                       Vst3_int32 index,
                                       Vst3_BusInfo* bus);
    // [ui, setup done or later] Host. Reads *inInfo, fills *outInfo; both host-owned.
    // refuse: kNotImplemented always (no routing declared).
    Vst3_tresult(VST3_API* getRoutingInfo)(Vst3_IComponent* self,
                                           Vst3_RoutingInfo* inInfo,
                                           Vst3_RoutingInfo* outInfo);
    // [ui, setup done, inactive] Host. state: nonzero activates, from the next setActive.
    // refuse: kInvalidArgument for an unknown type, direction or index; kResultFalse when not
    // initialized.
    Vst3_tresult(VST3_API* activateBus)(Vst3_IComponent* self,
                                        Vst3_MediaType type,
                                        Vst3_BusDirection dir,
                                        Vst3_int32 index,
                                        Vst3_TBool state);
    // [ui, setup done] Host. Nonzero enters active (the engine reset at the setup's rate and
    // at the values of a state loaded before), zero leaves it. refuse: kResultFalse when not
    // initialized.
    Vst3_tresult(VST3_API* setActive)(Vst3_IComponent* self, Vst3_TBool state);
    // [ui, initialized or later] Host, on load. state: host-owned stream, borrowed for the
    // call. refuse: kResultFalse for NULL, an image it cannot read (nothing changes, nothing
    // allocated for a stream of another length) or when not initialized.
    Vst3_tresult(VST3_API* setState)(Vst3_IComponent* self, Vst3_IBStream* state);
    // [any, initialized or later] Host, on save; saves may overlap. Writes the processor's image
    // to the borrowed stream, allocating nothing. refuse: kResultFalse for NULL, when the write
    // falls short or when not initialized.
    Vst3_tresult(VST3_API* getState)(Vst3_IComponent* self, Vst3_IBStream* state);
} Vst3_IComponentVtbl;
VST3_CHECK_SLOTS(Vst3_IComponentVtbl, 14);

struct Vst3_IComponent
{
    const Vst3_IComponentVtbl* vtbl;
};

// =============================================================================================
// IAudioProcessor: arrangements, setup and process (a separate sub-object of the processor;
// it derives from FUnknown, not from IComponent)
// =============================================================================================

#define VST3_IID_IAudioProcessor VST3_UID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)

typedef struct Vst3_IAudioProcessorVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; kInvalidArgument for a NULL obj. Success
    // addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IAudioProcessor* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Returns the new count, shared with the object's other sub-objects.
    Vst3_uint32(VST3_API* addRef)(Vst3_IAudioProcessor* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IAudioProcessor* self);
    // --- IAudioProcessor
    // [ui, initialized, inactive] Host. inputs / outputs: host-owned arrays of numIns /
    // numOuts arrangements, one per audio bus. kResultTrue for one mono input and one mono
    // output; refuse: kResultFalse for any other (the host then asks getBusArrangement what
    // the module kept), kInvalidArgument for a negative count or a NULL array of one entry.
    Vst3_tresult(VST3_API* setBusArrangements)(Vst3_IAudioProcessor* self,
                                               Vst3_SpeakerArrangement* inputs,
                                               Vst3_int32 numIns,
                                               Vst3_SpeakerArrangement* outputs,
                                               Vst3_int32 numOuts);
    // [ui, initialized or later] Host. Writes the bus's arrangement to the host's *arr.
    // refuse: kInvalidArgument for an unknown direction or index, or NULL.
    Vst3_tresult(VST3_API* getBusArrangement)(Vst3_IAudioProcessor* self,
                                              Vst3_BusDirection dir,
                                              Vst3_int32 index,
                                              Vst3_SpeakerArrangement* arr);
    // [ui, initialized or later] Host. kResultTrue for Vst3_kSample32; refuse: kNotImplemented
    // for any other size (Vst3_kSample64 included).
    Vst3_tresult(VST3_API* canProcessSampleSize)(Vst3_IAudioProcessor* self,
                                                 Vst3_int32 symbolicSampleSize);
    // [ui, setup done or later] Host. Latency in samples for the current setup.
    Vst3_uint32(VST3_API* getLatencySamples)(Vst3_IAudioProcessor* self);
    // [ui, initialized, inactive] Host. setup: host-owned, read during the call only; the rate
    // is kept for the next activation. refuse: kInvalidArgument for NULL or a rate the engine
    // is not defined for (not finite, below 160 Hz, above 1e8 Hz); kResultFalse when not
    // initialized. Nothing is stored on a refusal.
    Vst3_tresult(VST3_API* setupProcessing)(Vst3_IAudioProcessor* self, Vst3_ProcessSetup* setup);
    // [ui|rt, active] Host. Nonzero before the first process of a run, zero after the last;
    // real-time safe. refuse: kNotImplemented always (nothing to start or stop).
    Vst3_tresult(VST3_API* setProcessing)(Vst3_IAudioProcessor* self, Vst3_TBool state);
    // [rt, processing] Host, once per block. data and all it points at are host-owned and
    // valid until return. refuse: kInvalidArgument for NULL data only; otherwise kResultOk,
    // with the outputs silenced when a bus was inactive at setActive, a channel is missing, the
    // samples are 64-bit (zeros through channelBuffers64) or the component is not initialized;
    // nothing is written for a sample size other than 32 or 64 bits.
    Vst3_tresult(VST3_API* process)(Vst3_IAudioProcessor* self, Vst3_ProcessData* data);
    // [ui, setup done or later] Host. Vst3_kNoTail, Vst3_kInfiniteTail or samples.
    Vst3_uint32(VST3_API* getTailSamples)(Vst3_IAudioProcessor* self);
} Vst3_IAudioProcessorVtbl;
VST3_CHECK_SLOTS(Vst3_IAudioProcessorVtbl, 11);

struct Vst3_IAudioProcessor
{
    const Vst3_IAudioProcessorVtbl* vtbl;
};

// =============================================================================================
// IProcessContextRequirements: which transport fields the processor reads
// =============================================================================================

#define VST3_IID_IProcessContextRequirements                                                       \
    VST3_UID(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0)

typedef struct Vst3_IProcessContextRequirementsVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; kInvalidArgument for a NULL obj. Success
    // addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IProcessContextRequirements* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Returns the new count, shared with the object's other sub-objects.
    Vst3_uint32(VST3_API* addRef)(Vst3_IProcessContextRequirements* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IProcessContextRequirements* self);
    // --- IProcessContextRequirements
    // [ui, setup done] Host, once. Vst3_IProcessContextRequirements_kNeed* bits; 0 needs none.
    Vst3_uint32(VST3_API* getProcessContextRequirements)(Vst3_IProcessContextRequirements* self);
} Vst3_IProcessContextRequirementsVtbl;
VST3_CHECK_SLOTS(Vst3_IProcessContextRequirementsVtbl, 4);

struct Vst3_IProcessContextRequirements
{
    const Vst3_IProcessContextRequirementsVtbl* vtbl;
};

// =============================================================================================
// IEditController: parameters, their text, and the editor (controller object, UI thread)
// =============================================================================================

#define VST3_IID_IEditController VST3_UID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)

typedef struct Vst3_IEditControllerVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; success addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IEditController* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Returns the new count, shared with the object's other sub-objects.
    Vst3_uint32(VST3_API* addRef)(Vst3_IEditController* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IEditController* self);
    // --- IPluginBase
    // [ui, created] Host. context: stored, not counted. refuse: kResultFalse when already
    // initialized; then release, no terminate.
    Vst3_tresult(VST3_API* initialize)(Vst3_IEditController* self, Vst3_FUnknown* context);
    // [ui, initialized] Host. Drops the component handler too. refuse: kResultFalse when not
    // initialized.
    Vst3_tresult(VST3_API* terminate)(Vst3_IEditController* self);
    // --- IEditController
    // [ui, initialized] Host, after the processor's getState. state: borrowed stream holding
    // the processor's image; the controller syncs its values and must not call the component
    // handler. refuse: kResultFalse for NULL, an unreadable image or when not initialized
    // (values unchanged).
    Vst3_tresult(VST3_API* setComponentState)(Vst3_IEditController* self, Vst3_IBStream* state);
    // [ui, initialized] Host, on load. The controller's own image; borrowed, not read.
    // refuse: kNotImplemented always: the controller keeps no state of its own.
    Vst3_tresult(VST3_API* setState)(Vst3_IEditController* self, Vst3_IBStream* state);
    // [ui, initialized] Host, on save. The controller's own image; borrowed, nothing written.
    // refuse: kNotImplemented always: the controller keeps no state of its own.
    Vst3_tresult(VST3_API* getState)(Vst3_IEditController* self, Vst3_IBStream* state);
    // [ui, initialized] Host. Number of parameters; getParameterInfo accepts 0..count - 1.
    Vst3_int32(VST3_API* getParameterCount)(Vst3_IEditController* self);
    // [ui, initialized] Host. Fills the host-owned *info. refuse: kInvalidArgument for a NULL
    // info, kResultFalse for a bad index.
    Vst3_tresult(VST3_API* getParameterInfo)(Vst3_IEditController* self,
                                             Vst3_int32 paramIndex,
                                             Vst3_ParameterInfo* info);
    // [ui, initialized] Host. Writes the display text of valueNormalized (0..1) for `id`,
    // NUL-terminated, into the host's 128 code units. refuse: kInvalidArgument for a NULL
    // string, kResultFalse for an unknown id.
    Vst3_tresult(VST3_API* getParamStringByValue)(Vst3_IEditController* self,
                                                  Vst3_ParamID id,
                                                  Vst3_ParamValue valueNormalized,
                                                  Vst3_String128 string);
    // [ui, initialized] Host. Parses the host-owned NUL-terminated UTF-16 `string` into
    // *valueNormalized, not clamped to 0..1. refuse: kInvalidArgument for a NULL string or
    // valueNormalized, kResultFalse for an unknown id. Text that holds no number is not
    // refused: it reads as plain 0.
    Vst3_tresult(VST3_API* getParamValueByString)(Vst3_IEditController* self,
                                                  Vst3_ParamID id,
                                                  Vst3_TChar* string,
                                                  Vst3_ParamValue* valueNormalized);
    // [ui, initialized] Host. Plain (unit) value of valueNormalized. No result code: an
    // unknown id gets its argument back.
    Vst3_ParamValue(VST3_API* normalizedParamToPlain)(Vst3_IEditController* self,
                                                      Vst3_ParamID id,
                                                      Vst3_ParamValue valueNormalized);
    // [ui, initialized] Host. Normalized (0..1) value of plainValue. No result code: an
    // unknown id gets its argument back.
    Vst3_ParamValue(VST3_API* plainParamToNormalized)(Vst3_IEditController* self,
                                                      Vst3_ParamID id,
                                                      Vst3_ParamValue plainValue);
    // [ui, initialized] Host. Current normalized value, 0..1; 0 for an unknown id.
    Vst3_ParamValue(VST3_API* getParamNormalized)(Vst3_IEditController* self, Vst3_ParamID id);
    // [ui, initialized] Host (automation readback, undo). value 0..1, stored snapped and
    // clamped; not echoed through the component handler. refuse: kResultFalse for an unknown
    // id, a NaN value or when not initialized (nothing stored).
    Vst3_tresult(VST3_API* setParamNormalized)(Vst3_IEditController* self,
                                               Vst3_ParamID id,
                                               Vst3_ParamValue value);
    // [ui, initialized] Host. handler: host-owned; addRef it to keep it and release the one
    // kept before; NULL drops it. refuse: none (kResultOk).
    Vst3_tresult(VST3_API* setComponentHandler)(Vst3_IEditController* self,
                                                Vst3_IComponentHandler* handler);
    // [ui, initialized] Host. name: NUL-terminated text, "editor". refuse: NULL always: the
    // module has no editor view.
    Vst3_IPlugView*(VST3_API* createView)(Vst3_IEditController* self, Vst3_FIDString name);
} Vst3_IEditControllerVtbl;
VST3_CHECK_SLOTS(Vst3_IEditControllerVtbl, 18);

struct Vst3_IEditController
{
    const Vst3_IEditControllerVtbl* vtbl;
};

// =============================================================================================
// IMidiMapping: MIDI controllers the controller maps onto parameters
// =============================================================================================

#define VST3_IID_IMidiMapping VST3_UID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)

typedef struct Vst3_IMidiMappingVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; success addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IMidiMapping* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Returns the new count, shared with the object's other sub-objects.
    Vst3_uint32(VST3_API* addRef)(Vst3_IMidiMapping* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IMidiMapping* self);
    // --- IMidiMapping
    // [ui, initialized] Host. busIndex: event input bus; channel 0..15; controller: a
    // CtrlNumber. refuse: kInvalidArgument always (*id untouched): nothing is mapped.
    Vst3_tresult(VST3_API* getMidiControllerAssignment)(Vst3_IMidiMapping* self,
                                                        Vst3_int32 busIndex,
                                                        Vst3_int16 channel,
                                                        Vst3_CtrlNumber midiControllerNumber,
                                                        Vst3_ParamID* id);
} Vst3_IMidiMappingVtbl;
VST3_CHECK_SLOTS(Vst3_IMidiMappingVtbl, 4);

struct Vst3_IMidiMapping
{
    const Vst3_IMidiMappingVtbl* vtbl;
};

// =============================================================================================
// IComponentHandler: the host's end of GUI edits (implemented by the host)
// =============================================================================================

#define VST3_IID_IComponentHandler VST3_UID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)

// The controller calls these on the UI thread after setComponentHandler, never from
// setComponentState or setParamNormalized. An edit is beginEdit, any number of performEdit,
// endEdit; the host delivers the values to the processor as input parameter changes. A result
// other than kResultOk means the host did not take the call; nothing is retried.
typedef struct Vst3_IComponentHandlerVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; success addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IComponentHandler* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Returns the new count.
    Vst3_uint32(VST3_API* addRef)(Vst3_IComponentHandler* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IComponentHandler* self);
    // --- IComponentHandler
    // [ui] Controller. Starts an edit of `id` (a gesture, e.g. mouse down).
    Vst3_tresult(VST3_API* beginEdit)(Vst3_IComponentHandler* self, Vst3_ParamID id);
    // [ui] Controller, between beginEdit and endEdit. valueNormalized: 0..1.
    Vst3_tresult(VST3_API* performEdit)(Vst3_IComponentHandler* self,
                                        Vst3_ParamID id,
                                        Vst3_ParamValue valueNormalized);
    // [ui] Controller. Ends the edit of `id`.
    Vst3_tresult(VST3_API* endEdit)(Vst3_IComponentHandler* self, Vst3_ParamID id);
    // [ui] Controller. flags: Vst3_kReloadComponent ... Vst3_kParamIDMappingChanged bits.
    Vst3_tresult(VST3_API* restartComponent)(Vst3_IComponentHandler* self, Vst3_int32 flags);
} Vst3_IComponentHandlerVtbl;
VST3_CHECK_SLOTS(Vst3_IComponentHandlerVtbl, 7);

struct Vst3_IComponentHandler
{
    const Vst3_IComponentHandlerVtbl* vtbl;
};

// =============================================================================================
// IBStream: a byte stream for state images (implemented by the host)
// =============================================================================================

#define VST3_IID_IBStream VST3_UID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)

// The module calls these on the UI thread, only inside the get/setState or setComponentState
// call that handed the stream over, and never keeps the stream. Positions and sizes are bytes.
typedef struct Vst3_IBStreamVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; success addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IBStream* self, const Vst3_TUID iid, void** obj);
    // [any] Returns the new count.
    Vst3_uint32(VST3_API* addRef)(Vst3_IBStream* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IBStream* self);
    // --- IBStream
    // [ui] Module. Copies up to numBytes into the caller's buffer; *numBytesRead (may be NULL)
    // gets the count, short at the end of the stream. refuse: kResultFalse.
    Vst3_tresult(VST3_API* read)(Vst3_IBStream* self,
                                 void* buffer,
                                 Vst3_int32 numBytes,
                                 Vst3_int32* numBytesRead);
    // [ui] Module. Copies numBytes from the caller's buffer; *numBytesWritten (may be NULL)
    // gets the count. refuse: kResultFalse.
    Vst3_tresult(VST3_API* write)(Vst3_IBStream* self,
                                  void* buffer,
                                  Vst3_int32 numBytes,
                                  Vst3_int32* numBytesWritten);
    // [ui] Module. mode: Vst3_IBStream_kIBSeek*; *result (may be NULL) gets the new position.
    // refuse: kResultFalse or kInvalidArgument.
    Vst3_tresult(VST3_API* seek)(Vst3_IBStream* self,
                                 Vst3_int64 pos,
                                 Vst3_int32 mode,
                                 Vst3_int64* result);
    // [ui] Module. Current position into the caller's *pos. refuse: kInvalidArgument for NULL.
    Vst3_tresult(VST3_API* tell)(Vst3_IBStream* self, Vst3_int64* pos);
} Vst3_IBStreamVtbl;
VST3_CHECK_SLOTS(Vst3_IBStreamVtbl, 7);

struct Vst3_IBStream
{
    const Vst3_IBStreamVtbl* vtbl;
};

// =============================================================================================
// IParameterChanges: the parameter queues of one block (implemented by the host)
// =============================================================================================

#define VST3_IID_IParameterChanges VST3_UID(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D)

// The module calls these on the processing thread inside process. The object and every queue
// it returns are host-owned and borrowed until process returns: never released or kept.
typedef struct Vst3_IParameterChangesVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; success addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IParameterChanges* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Returns the new count.
    Vst3_uint32(VST3_API* addRef)(Vst3_IParameterChanges* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IParameterChanges* self);
    // --- IParameterChanges
    // [rt, processing] Module. Number of queues, one per changed parameter.
    Vst3_int32(VST3_API* getParameterCount)(Vst3_IParameterChanges* self);
    // [rt, processing] Module. The queue at index 0..count - 1; NULL for a bad index.
    Vst3_IParamValueQueue*(VST3_API* getParameterData)(Vst3_IParameterChanges* self,
                                                       Vst3_int32 index);
    // [rt, processing] Module, on the output changes. Returns the queue for *id (found or
    // added) and stores its index in the caller's *index; NULL when the host has no room.
    Vst3_IParamValueQueue*(VST3_API* addParameterData)(Vst3_IParameterChanges* self,
                                                       const Vst3_ParamID* id,
                                                       Vst3_int32* index);
} Vst3_IParameterChangesVtbl;
VST3_CHECK_SLOTS(Vst3_IParameterChangesVtbl, 6);

struct Vst3_IParameterChanges
{
    const Vst3_IParameterChangesVtbl* vtbl;
};

// =============================================================================================
// IParamValueQueue: the points of one parameter within one block (implemented by the host)
// =============================================================================================

#define VST3_IID_IParamValueQueue VST3_UID(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA)

// Called on the processing thread inside process; borrowed like its IParameterChanges. Points
// are in ascending sample offset, 0..numSamples - 1, values normalized to 0..1.
typedef struct Vst3_IParamValueQueueVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; success addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IParamValueQueue* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Returns the new count.
    Vst3_uint32(VST3_API* addRef)(Vst3_IParamValueQueue* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IParamValueQueue* self);
    // --- IParamValueQueue
    // [rt, processing] Module. The parameter this queue carries.
    Vst3_ParamID(VST3_API* getParameterId)(Vst3_IParamValueQueue* self);
    // [rt, processing] Module. Number of points; getPoint accepts 0..count - 1.
    Vst3_int32(VST3_API* getPointCount)(Vst3_IParamValueQueue* self);
    // [rt, processing] Module. Stores the point's offset and value in the caller's variables.
    // refuse: kResultFalse (or kInvalidArgument) for a bad index.
    Vst3_tresult(VST3_API* getPoint)(Vst3_IParamValueQueue* self,
                                     Vst3_int32 index,
                                     Vst3_int32* sampleOffset,
                                     Vst3_ParamValue* value);
    // [rt, processing] Module, on an output queue. Stores the new point's index in the
    // caller's *index. refuse: kResultFalse when the queue is full.
    Vst3_tresult(VST3_API* addPoint)(Vst3_IParamValueQueue* self,
                                     Vst3_int32 sampleOffset,
                                     Vst3_ParamValue value,
                                     Vst3_int32* index);
} Vst3_IParamValueQueueVtbl;
VST3_CHECK_SLOTS(Vst3_IParamValueQueueVtbl, 7);

struct Vst3_IParamValueQueue
{
    const Vst3_IParamValueQueueVtbl* vtbl;
};

// =============================================================================================
// IConnectionPoint: a message link between processor and controller (either side may have it)
// =============================================================================================

#define VST3_IID_IConnectionPoint VST3_UID(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)

// The host connects the two points on the UI thread, possibly through a proxy of its own, so
// `other` need not be the peer object itself.
typedef struct Vst3_IConnectionPointVtbl
{
    // --- FUnknown
    // [any] refuse: kNoInterface, *obj = NULL; success addRefs, the caller releases.
    Vst3_tresult(VST3_API* queryInterface)(Vst3_IConnectionPoint* self,
                                           const Vst3_TUID iid,
                                           void** obj);
    // [any] Returns the new count, shared with the object's other sub-objects.
    Vst3_uint32(VST3_API* addRef)(Vst3_IConnectionPoint* self);
    // [any] Returns the new count; destroyed at 0.
    Vst3_uint32(VST3_API* release)(Vst3_IConnectionPoint* self);
    // --- IConnectionPoint
    // [ui, initialized] Host. other: host-owned; addRef it to keep it. refuse:
    // kInvalidArgument for NULL, kResultFalse when already connected.
    Vst3_tresult(VST3_API* connect)(Vst3_IConnectionPoint* self, Vst3_IConnectionPoint* other);
    // [ui] Host. Releases what connect kept. refuse: kResultFalse when `other` is not the
    // connected point.
    Vst3_tresult(VST3_API* disconnect)(Vst3_IConnectionPoint* self, Vst3_IConnectionPoint* other);
    // [ui] The connected peer. message: borrowed for the call. refuse: kResultFalse for a
    // message it does not handle.
    Vst3_tresult(VST3_API* notify)(Vst3_IConnectionPoint* self, Vst3_IMessage* message);
} Vst3_IConnectionPointVtbl;
VST3_CHECK_SLOTS(Vst3_IConnectionPointVtbl, 6);

struct Vst3_IConnectionPoint
{
    const Vst3_IConnectionPointVtbl* vtbl;
};

// =============================================================================================
// Interfaces named by identifier only
// =============================================================================================
// Hosts query a module for these; one that lacks them answers kNoInterface. The host-side ones
// are what a test host offers or asks for. No tables: nothing here calls them.

#define VST3_IID_IEditController2 VST3_UID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)
#define VST3_IID_IUnitInfo VST3_UID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)
#define VST3_IID_IAudioPresentationLatency VST3_UID(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6)
#define VST3_IID_IProgramListData VST3_UID(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF)
#define VST3_IID_IUnitData VST3_UID(0x6C389611, 0xD391455D, 0xB870B833, 0x94A0EFDD)
#define VST3_IID_IKeyswitchController VST3_UID(0x1F2F76D3, 0xBFFB4B96, 0xB99527A5, 0x5EBCCEF4)
#define VST3_IID_INoteExpressionController VST3_UID(0xB7F8F859, 0x41234872, 0x91169581, 0x4F3721A3)
#define VST3_IID_IEditControllerHostEditing VST3_UID(0xC1271208, 0x70594098, 0xB9DD34B3, 0x6BB0195E)
// ChannelContext::IInfoListener
#define VST3_IID_IInfoListener VST3_UID(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0)
#define VST3_IID_IXmlRepresentationController                                                      \
    VST3_UID(0xA81A0471, 0x48C34DC4, 0xAC30C9E1, 0x3C8393D5)
#define VST3_IID_IParameterFunctionName VST3_UID(0x6D21E1DC, 0x91199D4B, 0xA2A02FEF, 0x6C1AE55C)
#define VST3_IID_IMidiLearn VST3_UID(0x6B2449CC, 0x419740B5, 0xAB3C79DA, 0xC5FE5C86)

// Host side and views.
#define VST3_IID_IHostApplication VST3_UID(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)
#define VST3_IID_IPlugView VST3_UID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)
#define VST3_IID_IComponentHandler2 VST3_UID(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC)
#define VST3_IID_IMessage VST3_UID(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613)
#define VST3_IID_IAttributeList VST3_UID(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4)
#define VST3_IID_IPlugInterfaceSupport VST3_UID(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA)

// =============================================================================================
// Module exports
// =============================================================================================
// Pointer types for the exports a host looks up by name after loading the module.

// "GetPluginFactory", on every platform. Returns a factory reference the caller owns and
// releases (the module addRefs on each later call), or NULL.
typedef Vst3_IPluginFactory*(VST3_API* Vst3_GetPluginFactoryProc)(void);
// "ModuleEntry" (Linux), required: called once after dlopen with the dlopen handle, before
// GetPluginFactory; false refuses the load. macOS's "bundleEntry" has the same shape (its
// argument is the CFBundleRef). No VST3_API on entry and exit.
typedef Vst3_EntryBool (*Vst3_ModuleEntryProc)(void* sharedLibraryHandle);
// "ModuleExit" (Linux) and "bundleExit" (macOS), required; "InitDll" and "ExitDll"
// (Windows), optional. Calls may nest: the module initializes on the first entry and tears
// down on the last exit.
typedef Vst3_EntryBool (*Vst3_ModuleExitProc)(void);

#endif // VD_BINDING_VST3_H
