// The module's outer shell: the class data, the static plug-in factory and the install paths
// that module entry works out.
#pragma once

#include "binding/vst3/vst3.h"

// Class identifiers, in this platform's byte order (VST3_UID), so that the same identifier is
// seen on every platform. Stable: hosts store them in their projects.
#define VD_PLUGIN_CID VST3_UID(0x02AE63D7, 0x7B52150F, 0x11433F0E, 0x755F61B0)
#define VD_CONTROLLER_CID VST3_UID(0xA86C0600, 0xBA5E4095, 0x8235C257, 0x8C4C8F34)

extern const Vst3_TUID dataPluginCID;     // the processor component
extern const Vst3_TUID dataControllerCID; // the edit controller

// UTF-16 texts of the class information, zero-filled behind the text.
inline constexpr int DATA_TEXT_UNITS = 64;
extern const Vst3_char16 dataProductNameW[DATA_TEXT_UNITS];        // "Vardane overdrive example"
extern const Vst3_char16 dataVST3ControllerNameW[DATA_TEXT_UNITS]; // "... Controller"
extern const Vst3_char16 dataProductVersionW[DATA_TEXT_UNITS];     // "1.3.0.1"
extern const Vst3_char16 dataVST3SDKVersionW[DATA_TEXT_UNITS];     // "VST 3.7.12"

// The single static factory: never allocated, counted or freed. Its interface pointer (for
// IPluginFactory, IPluginFactory2 and IPluginFactory3 alike) is its own address.
extern Vst3_IPluginFactory3 factory;
extern const Vst3_IPluginFactory3Vtbl factoryVtbl;

// Install paths, as module entry left them: the folder that holds the module file, and the
// bundle's Contents/Resources folder. Null while the module is not entered. Nothing in the
// module reads them; they exist for the tests, which build a module that exports them (the
// module's own export list keeps them local, hence the default visibility here).
#if defined(__GNUC__) || defined(__clang__)
#define VD_PATHS_VISIBILITY __attribute__((visibility("default")))
#else
#define VD_PATHS_VISIBILITY
#endif
extern "C" VD_PATHS_VISIBILITY const char* getBindirCb();
extern "C" VD_PATHS_VISIBILITY const char* getDatadirCb();

// The path rule of module entry, on a writable copy of the module's canonical file name: cuts
// `path` at its last `separator` (the file name goes) into a new heap string *bindir, cuts again
// (the folder goes) and makes *datadir "<rest><separator>Resources". False, with nothing
// allocated, when a cut finds no separator (a module in the file-system root) or an allocation
// fails. `path` is cut in place.
bool entryPathsFromFile(char* path, char separator, char** bindir, char** datadir);
