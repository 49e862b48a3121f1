// Loading a module file the way a host does, on each platform, for the test hosts:
//     void* h = moduleLoader::open(path, &error);   // null on failure, error says why
//     auto* f = moduleLoader::symbol(h, "GetPluginFactory");
//     moduleLoader::close(h);
// Linux and macOS: dlopen (RTLD_NOW | RTLD_LOCAL), dlsym, dlclose. Windows: LoadLibraryW, which
// runs DllMain (the module's entry) when it loads the file and its exit when the last
// FreeLibrary unloads it; the path is UTF-8 and may use '/' (the build hands CMake paths over),
// which LoadLibraryW does not take, so it becomes '\'.
#pragma once

#include <cstring>
#include <string>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <stdlib.h>
#endif

namespace moduleLoader
{

#if defined(_WIN32)

inline std::wstring widen(const std::string& utf8)
{
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    return wide;
}

inline void* open(const std::string& path, std::string* error)
{
    std::wstring wide = widen(path);
    for (wchar_t& c : wide)
    {
        c = c == L'/' ? L'\\' : c;
    }
    HMODULE handle = LoadLibraryW(wide.c_str());
    if (handle == nullptr && error != nullptr)
    {
        // 1114 (ERROR_DLL_INIT_FAILED): DllMain answered FALSE, the entry failed.
        *error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void*>(handle);
}

inline void* symbol(void* handle, const char* name)
{
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
    void* result = nullptr;
    static_assert(sizeof address == sizeof result);
    std::memcpy(&result, &address, sizeof result);
    return result;
}

inline void close(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}

// Makes a fresh folder from a name ending in "XXXXXX" (replaced in place); false on failure.
inline bool makeTempDir(std::string& pattern)
{
    const size_t stem = pattern.size() - 6;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const unsigned tag =
            (GetCurrentProcessId() * 7919u + GetTickCount() + ++counter) % 1000000u;
        const std::string digits = std::to_string(1000000u + tag).substr(1);
        pattern.replace(stem, 6, digits);
        if (CreateDirectoryW(widen(pattern).c_str(), nullptr))
        {
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
        {
            return false;
        }
    }
    return false;
}

#else

inline void* open(const std::string& path, std::string* error)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error != nullptr)
    {
        const char* why = dlerror();
        *error = why != nullptr ? why : "dlopen failed";
    }
    return handle;
}

inline void* symbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}

inline void close(void* handle)
{
    dlclose(handle);
}

// Makes a fresh folder from a name ending in "XXXXXX" (replaced in place); false on failure.
inline bool makeTempDir(std::string& pattern)
{
    return mkdtemp(pattern.data()) != nullptr;
}

#endif

} // namespace moduleLoader
