// Module entry and exit for each platform, the install paths, and GetPluginFactory.
//
// The host calls entry once per load and exit once per unload, from one thread; entries are
// counted in `refs`. The first entry works out `bindir` (the folder that holds the module file,
// <bundle>/Contents/<arch>-linux in the bundle layout) and `datadir` (<bundle>/Contents/
// Resources) from where the file lies once links are resolved; the exit that brings the count
// back to zero frees them. Nothing else in the module reads the paths.
#include "binding/vst3/factory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#define VD_EXPORT extern "C" __declspec(dllexport)
#else
#include <dlfcn.h>
#define VD_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The exports, the only symbols of ours that the module's export list names.
VD_EXPORT Vst3_IPluginFactory* VST3_API GetPluginFactory();
#if defined(_WIN32)
VD_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
#elif defined(__APPLE__)
VD_EXPORT bool bundleEntry(void* bundle);
VD_EXPORT bool bundleExit();
#else
VD_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
VD_EXPORT bool ModuleExit();
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VD_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VD_PRINTF_FORMAT(fmt, args)
#endif

namespace
{

int32_t refs = 0;        // successful entries not yet matched by an exit
char* bindir = nullptr;  // heap, owned while entered
char* datadir = nullptr; // heap, owned while entered

// A fresh heap string of exactly the formatted length, or null when it cannot be allocated.
VD_PRINTF_FORMAT(1, 2) char* x_asprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0)
    {
        return nullptr;
    }
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr)
    {
        return nullptr;
    }
    va_start(args, format);
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    return text;
}

void freePaths()
{
    std::free(bindir);
    std::free(datadir);
    bindir = nullptr;
    datadir = nullptr;
}

} // namespace

bool entryPathsFromFile(char* path, char separator, char** bin, char** data)
{
    char* cut = std::strrchr(path, separator);
    if (cut == nullptr)
    {
        return false;
    }
    *cut = '\0';
    const size_t length = std::strlen(path);
    char* folder = static_cast<char*>(std::malloc(length + 1));
    if (folder == nullptr)
    {
        return false;
    }
    std::memcpy(folder, path, length + 1);
    // The second cut finds nothing when the module lies in the file-system root: there is no
    // bundle folder to name.
    cut = std::strrchr(path, separator);
    if (cut == nullptr)
    {
        std::free(folder);
        return false;
    }
    *cut = '\0';
    char* resources = x_asprintf("%s%cResources", path, separator);
    if (resources == nullptr)
    {
        std::free(folder);
        return false;
    }
    *bin = folder;
    *data = resources;
    return true;
}

const char* getBindirCb()
{
    return bindir;
}

const char* getDatadirCb()
{
    return datadir;
}

#if defined(_WIN32)

namespace
{

// The module file's whole name in UTF-8, as a heap string; null when it cannot be had. The
// wide-character API gives the name however long it is (up to the 32767 units of an extended
// path) and whatever characters it holds, where the 8-bit API cuts it at MAX_PATH and replaces
// the characters that the ANSI code page lacks. The buffer grows until the name fits. In UTF-8
// no byte of a multi-byte character equals '\\', so the cuts at the separator stay sound.
char* moduleFileNameUtf8(HMODULE module)
{
    constexpr DWORD kMostUnits = 32768; // an extended-length path and its terminator
    wchar_t* wide = nullptr;
    DWORD capacity = MAX_PATH;
    DWORD length = 0;
    for (;;)
    {
        auto* grown = static_cast<wchar_t*>(std::realloc(wide, capacity * sizeof(wchar_t)));
        if (grown == nullptr)
        {
            std::free(wide);
            return nullptr;
        }
        wide = grown;
        length = GetModuleFileNameW(module, wide, capacity);
        if (length == 0 || (length >= capacity && capacity >= kMostUnits))
        {
            std::free(wide);
            return nullptr;
        }
        if (length < capacity) // it fit, terminator included
        {
            break;
        }
        capacity *= 2;
    }
    // A lone surrogate (which NTFS names may hold) has no UTF-8 form: such a name fails the
    // entry instead of turning into a different path.
    const int units = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, units, nullptr, 0,
                                          nullptr, nullptr);
    char* utf8 = nullptr;
    if (bytes > 0)
    {
        utf8 = static_cast<char*>(std::malloc(static_cast<size_t>(bytes) + 1));
    }
    if (utf8 != nullptr)
    {
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, units, utf8, bytes, nullptr,
                            nullptr);
        utf8[bytes] = '\0';
    }
    std::free(wide);
    return utf8;
}

BOOL windowsEntry()
{
    if (refs != 0)
    {
        ++refs;
        return TRUE;
    }
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&bindir), &module))
    {
        return FALSE;
    }
    char* name = moduleFileNameUtf8(module);
    if (name == nullptr)
    {
        return FALSE;
    }
    const bool ok = entryPathsFromFile(name, '\\', &bindir, &datadir);
    std::free(name);
    if (!ok)
    {
        return FALSE;
    }
    refs = 1;
    return TRUE;
}

void windowsExit()
{
    // A detach after a failed attach has no entry to match.
    if (refs <= 0)
    {
        return;
    }
    if (--refs == 0)
    {
        freePaths();
    }
}

} // namespace

VD_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    switch (reason)
    {
    case DLL_PROCESS_ATTACH:
        return windowsEntry();
    case DLL_PROCESS_DETACH:
        windowsExit();
        return TRUE;
    default:
        return TRUE;
    }
}

#else

namespace
{

// The exit logic of ModuleExit and bundleExit; its address also names this module to dladdr.
bool vstExit()
{
    // An exit without a matching entry changes nothing: the count would go negative and a
    // later entry would skip working out the paths.
    if (refs <= 0)
    {
        return false;
    }
    if (--refs != 0)
    {
        return true;
    }
    freePaths();
    return false;
}

bool vstEntry()
{
    if (refs != 0)
    {
        ++refs;
        return true;
    }
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&vstExit), &info) == 0 || info.dli_fname == nullptr)
    {
        return false;
    }
    char* canonical = realpath(info.dli_fname, nullptr);
    if (canonical == nullptr)
    {
        return false;
    }
    const bool ok = entryPathsFromFile(canonical, '/', &bindir, &datadir);
    std::free(canonical);
    if (!ok)
    {
        return false;
    }
    refs = 1;
    return true;
}

} // namespace

#if defined(__APPLE__)

// The argument is the bundle reference (CFBundleRef); the paths come from the loader instead.
VD_EXPORT bool bundleEntry(void* bundle)
{
    (void)bundle;
    return vstEntry();
}

VD_EXPORT bool bundleExit()
{
    return vstExit();
}

#else

// The argument is the loader's handle of this module; the paths come from dladdr instead.
VD_EXPORT bool ModuleEntry(void* sharedLibraryHandle)
{
    (void)sharedLibraryHandle;
    return vstEntry();
}

VD_EXPORT bool ModuleExit()
{
    return vstExit();
}

#endif
#endif

// The static factory; no entry needed, no reference added.
VD_EXPORT Vst3_IPluginFactory* VST3_API GetPluginFactory()
{
    return reinterpret_cast<Vst3_IPluginFactory*>(&factory);
}
