/*
 * Hosts a VST 3 plug-in for command-line tools through the interfaces' C function tables.
 * loadModule() opens the binary and lists its classes, findAudioClass() picks one, and a Plugin
 * creates the instance with its controller. To run audio, call prepare(), start(), process() per
 * block and stop(); the state and parameter calls work without that. The module calls back through
 * facets, small structs that pair a function table with the owning C++ object. Failures end the
 * program through die(). Each Plugin must be destroyed before unloadModule() runs.
 */
#include "tools/vdhost/host.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <type_traits>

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
#endif

namespace vdhost
{

namespace
{

const Vst3_TUID kFUnknownIid = VST3_IID_FUnknown;
const Vst3_TUID kIBStreamIid = VST3_IID_IBStream;
const Vst3_TUID kIParameterChangesIid = VST3_IID_IParameterChanges;
const Vst3_TUID kIParamValueQueueIid = VST3_IID_IParamValueQueue;
const Vst3_TUID kIComponentHandlerIid = VST3_IID_IComponentHandler;
const Vst3_TUID kIPluginFactory2Iid = VST3_IID_IPluginFactory2;
const Vst3_TUID kIPluginFactory3Iid = VST3_IID_IPluginFactory3;
const Vst3_TUID kIComponentIid = VST3_IID_IComponent;
const Vst3_TUID kIAudioProcessorIid = VST3_IID_IAudioProcessor;
const Vst3_TUID kIEditControllerIid = VST3_IID_IEditController;
const Vst3_TUID kIConnectionPointIid = VST3_IID_IConnectionPoint;
const Vst3_TUID kIProcessContextRequirementsIid = VST3_IID_IProcessContextRequirements;

// Ids are 16 raw bytes that may contain zeros and have no terminator, so a string comparison would
// not do.
bool sameId(const char* a, const char* b)
{
    return std::memcmp(a, b, 16) == 0;
}

// The architecture folder of a bundle for the code this host runs as, and the file name suffix
// of the module in it.
#if defined(_WIN32)
constexpr const char* kModuleSuffix = ".vst3";
#else
constexpr const char* kModuleSuffix = ".so";
#endif

// Chosen when the host is compiled, not by looking at the machine: a 64-bit x86 Linux build looks
// for its module in Contents/x86_64-linux. A target that is not listed stops the build.
const char* archFolder()
{
#if defined(_WIN32) && defined(__x86_64__)
    return "x86_64-win";
#elif defined(_WIN32) && defined(__aarch64__)
    return "arm64-win";
#elif defined(_WIN32)
#error "vdhost: unknown architecture folder for this Windows target"
#elif defined(__x86_64__)
    return "x86_64-linux";
#elif defined(__aarch64__)
    return "aarch64-linux";
#elif defined(__i386__)
    return "i386-linux";
#elif defined(__arm__)
    return "armv7l-linux";
#else
#error "vdhost: unknown architecture folder for this target"
#endif
}

// Bounded copy of a NUL-terminated 8-bit field the module filled.
std::string field(const char* text, size_t size)
{
    // A module may fill the field to its last byte and leave out the zero; strnlen() then stops at
    // `size` instead of running on into the next field.
    return std::string(text, strnlen(text, size));
}

// The platform's loader. Linux: dlopen (RTLD_NOW | RTLD_LOCAL), dlsym, dlclose, realpath.
// Windows: LoadLibraryW, which runs the module's DllMain as it loads (its entry; the exit runs
// when FreeLibrary unloads it), GetProcAddress, FreeLibrary, _fullpath; paths are the program's
// arguments in the ANSI code page and may use '/', which LoadLibraryW does not take.
#if defined(_WIN32)

bool canonicalPath(const std::string& path, std::string* out)
{
    // With a null buffer _fullpath() allocates the result itself, hence the free() below.
    char* full = _fullpath(nullptr, path.c_str(), 0);
    if (full == nullptr)
    {
        return false;
    }
    *out = full;
    std::free(full);
    return true;
}

void* openModule(const std::string& path, std::string* error)
{
    // The first call only counts the units. The length -1 includes the terminator, so "a.vst3"
    // counts 7. A failed count of 0 still leaves one zero unit in `wide`, which the loader sees as
    // an empty name.
    const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), units);
    for (wchar_t& c : wide)
    {
        c = c == L'/' ? L'\\' : c;
    }
    HMODULE handle = LoadLibraryW(wide.c_str());
    if (handle == nullptr)
    {
        // 1114 (ERROR_DLL_INIT_FAILED): DllMain answered FALSE.
        *error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void*>(handle);
}

void* moduleSymbol(void* handle, const char* name)
{
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
    void* result = nullptr;
    static_assert(sizeof address == sizeof result);
    // Copies the function pointer's bits into a void pointer, so that both platforms offer the
    // same signature; the assertion above makes sure that none are lost.
    std::memcpy(&result, &address, sizeof result);
    return result;
}

void closeModule(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}

#else

// A one-line form of a loader message (dlerror texts may carry newlines).
std::string oneLine(const char* text)
{
    // dlerror() answers null when no error is pending, and a string must not be built from null.
    std::string s = text != nullptr ? text : "unknown error";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

bool canonicalPath(const std::string& path, std::string* out)
{
    // With a null buffer realpath() allocates the result, freed below. It fails for a path that
    // does not exist and sets errno, which loadModule() reports.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
    {
        return false;
    }
    *out = real;
    std::free(real);
    return true;
}

void* openModule(const std::string& path, std::string* error)
{
    // RTLD_NOW makes a missing symbol fail here, with a message, instead of in the middle of a
    // later call. RTLD_LOCAL keeps the module's symbols from serving libraries loaded after it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        *error = oneLine(dlerror());
    }
    return handle;
}

void* moduleSymbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}

void closeModule(void* handle)
{
    dlclose(handle);
}

#endif

// True for whatever exists, folders included; `isDir` tells the two apart and is left untouched
// when the answer is false.
bool isFile(const std::string& path, bool* isDir)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        return false;
    }
    *isDir = S_ISDIR(st.st_mode);
    return true;
}

// Releases an interface through its FUnknown slots.
template <typename T> void releaseIface(T*& p)
{
    // Null is accepted, and the pointer is cleared after the release. Cleanup code can therefore
    // call this for interfaces the plug-in did not offer, and a second call does nothing.
    if (p != nullptr)
    {
        reinterpret_cast<Vst3_FUnknown*>(p)->vtbl->release(reinterpret_cast<Vst3_FUnknown*>(p));
        p = nullptr;
    }
}

// Null when the object lacks the interface. A pointer that is returned carries a reference of its
// own, which the caller gives back with releaseIface().
template <typename T> T* queryIface(void* object, const Vst3_TUID iid)
{
    auto* unknown = static_cast<Vst3_FUnknown*>(object);
    void* out = nullptr;
    if (unknown->vtbl->queryInterface(unknown, iid, &out) != Vst3_kResultOk)
    {
        return nullptr;
    }
    return static_cast<T*>(out);
}

// The Facet behind an interface pointer: the interface is its first member.
template <typename F, typename I> F* facetOf(I* iface)
{
    // The cast holds because a standard-layout struct has the same address as its first member.
    // Giving a facet a virtual function would break that, and this stops the build then.
    static_assert(std::is_standard_layout_v<F>);
    return reinterpret_cast<F*>(iface);
}

// Shared by every message that report() prints.
const char* programName = "vdhost";

} // namespace

void setProgramName(const char* name)
{
    // Keeps the pointer and not a copy, so the string must outlive all messages; a literal does.
    programName = name;
}

namespace
{

// Lets the compiler check the format string. The 0 says that the arguments come as a va_list and
// cannot be checked themselves.
void report(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void report(const char* format, va_list args)
{
    // Pushes out the buffered normal output first, so that the message follows it when both
    // streams go to the same terminal or log.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", programName);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

} // namespace

// std::exit() does not unwind the stack: a Plugin or MemoryStream local to a calling function gets
// no destructor. Whatever must be tidied up, such as a temporary file, has to be done before this
// call.
void die(Exit code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
    std::exit(static_cast<int>(code));
}

// Same form as die(), but the program goes on.
void warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
}

// Writes beside the target and then renames, so that a reader of `path` finds the old content or
// the new and no mixture. The temporary file shares the folder because a rename cannot cross file
// systems. `what` only words the messages.
void writeFileAtomically(const std::string& path, const std::string& bytes, const char* what)
{
    const std::string temp = path + ".tmp";
    {
        // The inner block closes the file before it is renamed; Windows in particular would refuse
        // to move it while it is open.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Covers a failed open as well, since writing to a stream that did not open marks it as
        // failed.
        if (!out)
        {
            std::remove(temp.c_str());
            die(Exit::failure, "cannot write the %s file %s", what, path.c_str());
        }
    }
#if defined(_WIN32)
    // rename() on Windows refuses to replace an existing file.
    if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
    {
        // The code is fetched before remove(), which may set another one.
        const unsigned long code = GetLastError();
        std::remove(temp.c_str());
        die(Exit::failure, "cannot write the %s file %s: error %lu", what, path.c_str(), code);
    }
#else
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        die(Exit::failure, "cannot write the %s file %s: %s", what, path.c_str(),
            std::strerror(errno));
    }
#endif
}

// Reads up to the first zero or `max` units, whichever comes first, so a field without terminator
// is read within its bounds. `max` counts 16-bit units, not bytes.
std::string toUtf8(const Vst3_char16* text, size_t max)
{
    std::string out;
    for (size_t i = 0; i < max && text[i] != 0; ++i)
    {
        uint32_t c = text[i];
        // The test on i + 1 keeps the look-ahead inside the field: a high surrogate in the last
        // unit falls to the branch for lone ones.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < max && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
        {
            // Each half of the pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The second unit is used up here, hence the extra step of `i`.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c < 0xE000)
        {
            c = 0xFFFD; // a lone surrogate
        }
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            // Four bits go into the first byte and six into each of the others: 0x20AC becomes E2
            // 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes UTF-8 leniently: a broken sequence gives U+FFFD and the rest of the text is still read,
// so a bad byte on a command line does not end the conversion.
std::u16string toUtf16(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size())
    {
        auto b = static_cast<unsigned char>(text[i]);
        // Stays in force for a byte that can start no sequence, such as a stray continuation byte.
        // `extra` is then 0 and just that byte is used up.
        uint32_t c = 0xFFFD;
        size_t extra = 0;
        if (b < 0x80)
        {
            c = b;
        }
        else if ((b & 0xE0) == 0xC0)
        {
            c = b & 0x1Fu;
            extra = 1;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            c = b & 0x0Fu;
            extra = 2;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            c = b & 0x07u;
            extra = 3;
        }
        // Past the lead byte; the loop below moves over the continuation bytes.
        ++i;
        for (size_t k = 0; k < extra; ++k, ++i)
        {
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            {
                c = 0xFFFD;
                // `i` stays on the byte that did not fit, which is then decoded afresh: C3 41
                // gives U+FFFD and after it "A".
                break;
            }
            // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 over 0x82
            // to 0x20AC.
            c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
        }
        if (c >= 0x10000)
        {
            // Splits the value into two surrogates of ten bits each: 0x1F600 less 0x10000 is
            // 0xF600, which gives D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Gives the 32 upper-case hex digits used in a preset's header. In the COM layout the first word
// and the two halves of the second lie byte-reversed: an id whose text starts with 02AE63D7 is
// stored as D7 63 AE 02, and the indices 3, 2, 1, 0 turn it round. The text is thus the same on
// every platform, as comparing it with a fixed class id requires.
std::string cidText(const char cid[16])
{
    // Back from platform order to the four words l1 l2 l3 l4, most significant byte first.
#if VST3_COM_COMPATIBLE
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
    static const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i : order)
    {
        // Unsigned, so that the shift below gives an index from 0 to 15 also for bytes of 0x80 and
        // up.
        auto b = static_cast<unsigned char>(cid[i]);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------------------------

void loadModule(const std::string& path, Module& module)
{
    // Goes from path to binary, loader, entry, factory and class list. Each step needs the one
    // before, and a failure in one ends the program, so a caller that gets control back has a
    // module with a factory.
    module.bundlePath = path;
    bool isDir = false;
    if (!isFile(path, &isDir))
    {
        die(Exit::missingFile, "no such bundle or file: %s", path.c_str());
    }
    // A plain file is itself the binary to load; for a folder this is replaced below by the path
    // inside the bundle.
    std::string binary = path;
    std::string base = path;
    if (isDir)
    {
        // The real folder names the binary, also when `path` is a link with another name.
        std::string real;
        if (canonicalPath(path, &real))
        {
            base = real;
        }
    }
#if defined(_WIN32)
    const char* separators = "/\\";
#else
    const char* separators = "/";
#endif
    // Drops trailing separators, since "Drive.vst3/" would otherwise leave an empty name. The size
    // test keeps the root folder from becoming an empty string.
    while (base.size() > 1 && std::strchr(separators, base.back()) != nullptr)
    {
        base.pop_back();
    }
    // Without a separator find_last_of() gives npos, and npos + 1 is 0, so the whole string is
    // kept.
    base = base.substr(base.find_last_of(separators) + 1);
    if (isDir)
    {
        const std::string suffix = ".vst3";
        // The comparison with <= also refuses a folder called just ".vst3", which would leave no
        // name for the binary.
        if (base.size() <= suffix.size() ||
            base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0)
        {
            die(Exit::notAModule, "%s is not a VST 3 bundle: the folder name must end in .vst3",
                path.c_str());
        }
        module.name = base.substr(0, base.size() - suffix.size());
        // For "Drive.vst3" on 64-bit x86 Linux this is Drive.vst3/Contents/x86_64-linux/Drive.so.
        binary = path + "/Contents/" + archFolder() + "/" + module.name + kModuleSuffix;
        bool binaryIsDir = false;
        if (!isFile(binary, &binaryIsDir) || binaryIsDir)
        {
            die(Exit::notAModule, "%s is not a VST 3 module: it has no Contents/%s/%s%s",
                path.c_str(), archFolder(), module.name.c_str(), kModuleSuffix);
        }
    }
    else
    {
        // "Drive.so" gives "Drive"; a name without a dot is kept whole, because substr() then gets
        // npos as its length.
        module.name = base.substr(0, base.find_last_of('.'));
    }

    // A canonical, absolute name: the loader then loads exactly this file and never searches
    // the library path, whatever the argument looked like.
    if (!canonicalPath(binary, &module.binaryPath))
    {
        die(Exit::missingFile, "cannot resolve %s: %s", binary.c_str(), std::strerror(errno));
    }

    std::string error;
    module.handle = openModule(module.binaryPath, &error);
    if (module.handle == nullptr)
    {
        die(Exit::notAModule, "%s is not a VST 3 module: %s", path.c_str(), error.c_str());
    }
    // The one export asked for on both platforms. It is looked up before the module's entry is
    // called, so an ordinary shared library is refused without running that.
    auto getFactory = reinterpret_cast<Vst3_GetPluginFactoryProc>(
        moduleSymbol(module.handle, "GetPluginFactory"));
    if (getFactory == nullptr)
    {
        die(Exit::notAModule, "%s is not a VST 3 module: it exports no GetPluginFactory",
            path.c_str());
    }
#if !defined(_WIN32)
    // Both functions are looked up before either is called, so a module that could not be left
    // properly is refused before it is entered.
    auto entry = reinterpret_cast<Vst3_ModuleEntryProc>(moduleSymbol(module.handle, "ModuleEntry"));
    module.exitProc =
        reinterpret_cast<Vst3_ModuleExitProc>(moduleSymbol(module.handle, "ModuleExit"));
    if (entry == nullptr || module.exitProc == nullptr)
    {
        die(Exit::notAModule,
            "%s is not a VST 3 module for Linux: it lacks ModuleEntry or ModuleExit", path.c_str());
    }
    // Must come before getFactory(): the entry is where a module sets itself up, and it gets the
    // handle dlopen() gave.
    if (!entry(module.handle))
    {
        die(Exit::notAModule, "%s refused to load: ModuleEntry answered false", path.c_str());
    }
#endif
    module.factory = getFactory();
    if (module.factory == nullptr)
    {
        die(Exit::notAModule, "%s has no plug-in factory: GetPluginFactory answered null",
            path.c_str());
    }
    // Later versions of the factory interface, each null when the module does not offer it. Both
    // hold references that unloadModule() releases.
    module.factory2 = queryIface<Vst3_IPluginFactory2>(module.factory, kIPluginFactory2Iid);
    module.factory3 = queryIface<Vst3_IPluginFactory3>(module.factory, kIPluginFactory3Iid);

    if (module.factory->vtbl->getFactoryInfo(module.factory, &module.info) != Vst3_kResultOk)
    {
        // The factory's description is optional here. On a refusal it is cleared, so whatever the
        // call may have left in it is not shown as fact.
        std::memset(&module.info, 0, sizeof module.info);
    }
    const int32_t count = module.factory->vtbl->countClasses(module.factory);
    // A class that answers none of the three queries is skipped, so a position in module.classes
    // need not be the factory's own index.
    for (int32_t i = 0; i < count; ++i)
    {
        ClassEntry c{};
        Vst3_PClassInfoW w{};
        Vst3_PClassInfo2 two{};
        Vst3_PClassInfo one{};
        // The richest description is tried first: Unicode text, then the extended 8-bit form, then
        // the basic one. infoLevel records which one answered. At level 1 the flags,
        // subcategories, vendor and versions stay zero or empty, since the basic form has no such
        // fields.
        if (module.factory3 != nullptr &&
            module.factory3->vtbl->getClassInfoUnicode(module.factory3, i, &w) == Vst3_kResultOk)
        {
            std::memcpy(c.cid, w.cid, 16);
            c.cardinality = w.cardinality;
            c.category = field(w.category, sizeof w.category);
            // toUtf8() wants the length in 16-bit units, hence the constants; sizeof would give
            // twice that and read past the field. The 8-bit fields can use sizeof.
            c.name = toUtf8(w.name, Vst3_PClassInfo_kNameSize);
            c.classFlags = w.classFlags;
            c.subCategories = field(w.subCategories, sizeof w.subCategories);
            c.vendor = toUtf8(w.vendor, Vst3_PClassInfo2_kVendorSize);
            c.version = toUtf8(w.version, Vst3_PClassInfo2_kVersionSize);
            c.sdkVersion = toUtf8(w.sdkVersion, Vst3_PClassInfo2_kVersionSize);
            c.infoLevel = 3;
        }
        else if (module.factory2 != nullptr &&
                 module.factory2->vtbl->getClassInfo2(module.factory2, i, &two) == Vst3_kResultOk)
        {
            std::memcpy(c.cid, two.cid, 16);
            c.cardinality = two.cardinality;
            c.category = field(two.category, sizeof two.category);
            c.name = field(two.name, sizeof two.name);
            c.classFlags = two.classFlags;
            c.subCategories = field(two.subCategories, sizeof two.subCategories);
            c.vendor = field(two.vendor, sizeof two.vendor);
            c.version = field(two.version, sizeof two.version);
            c.sdkVersion = field(two.sdkVersion, sizeof two.sdkVersion);
            c.infoLevel = 2;
        }
        else if (module.factory->vtbl->getClassInfo(module.factory, i, &one) == Vst3_kResultOk)
        {
            std::memcpy(c.cid, one.cid, 16);
            c.cardinality = one.cardinality;
            c.category = field(one.category, sizeof one.category);
            c.name = field(one.name, sizeof one.name);
            c.infoLevel = 1;
        }
        else
        {
            continue;
        }
        module.classes.push_back(c);
    }
}

// Undoes loadModule() in reverse: first the interfaces, whose code lies in the module, then the
// module's exit function, then the library itself. Pointers are cleared on the way, so a second
// call does nothing. The class list stays, being the host's own copy.
void unloadModule(Module& module)
{
    releaseIface(module.factory3);
    releaseIface(module.factory2);
    releaseIface(module.factory);
    if (module.exitProc != nullptr)
    {
        // Null on Windows, where the loader runs the module's own exit code as it unloads.
        module.exitProc();
        module.exitProc = nullptr;
    }
    if (module.handle != nullptr)
    {
        closeModule(module.handle);
        module.handle = nullptr;
    }
}

// An empty name takes the first audio class; otherwise the name must match exactly, case included.
// The reference points into module.classes and holds as long as that list is not changed. Finding
// nothing ends the program, so there is no null to check for.
const ClassEntry& findAudioClass(const Module& module, const std::string& name)
{
    for (const ClassEntry& c : module.classes)
    {
        if (c.category == kAudioModuleClass && (name.empty() || c.name == name))
        {
            return c;
        }
    }
    if (name.empty())
    {
        die(Exit::pluginRefused, "%s offers no audio module class", module.bundlePath.c_str());
    }
    die(Exit::pluginRefused, "%s has no audio module class named \"%s\"", module.bundlePath.c_str(),
        name.c_str());
}

// ---------------------------------------------------------------------------------------------
// MemoryStream
// ---------------------------------------------------------------------------------------------

const Vst3_IBStreamVtbl MemoryStream::vtbl_ = {
    MemoryStream::queryInterface, MemoryStream::addRef, MemoryStream::release, MemoryStream::read,
    MemoryStream::write,          MemoryStream::seek,   MemoryStream::tell,
};

// The facet stores this object's address, which is how the static functions get from the interface
// pointer back to the bytes. It holds as long as the object stays where it was built.
MemoryStream::MemoryStream() : facet_{{&vtbl_}, this} {}

MemoryStream::MemoryStream(std::vector<uint8_t> bytes)
    : facet_{{&vtbl_}, this}, bytes_(std::move(bytes))
{
}

// Valid only for a pointer to this class's own facet; the cast cannot tell another stream apart.
MemoryStream* MemoryStream::from(Vst3_IBStream* s)
{
    return facetOf<Facet<Vst3_IBStream, MemoryStream>>(s)->owner;
}

Vst3_tresult MemoryStream::queryInterface(Vst3_IBStream* s, const Vst3_TUID iid, void** obj)
{
    if (sameId(iid, kFUnknownIid) || sameId(iid, kIBStreamIid))
    {
        // An interface handed out counts as one more reference, which the caller is to release.
        addRef(s);
        *obj = s;
        return Vst3_kResultOk;
    }
    *obj = nullptr;
    return Vst3_kNoInterface;
}

// The stream lives on the host's stack for one call; the count only answers the protocol.
Vst3_uint32 MemoryStream::addRef(Vst3_IBStream* s)
{
    return ++from(s)->refs_;
}
Vst3_uint32 MemoryStream::release(Vst3_IBStream* s)
{
    return --from(s)->refs_;
}

// Gives as many bytes as there are and reports a short read with kResultFalse. With 12 bytes held
// and the position at 8, a request for 8 copies 4, sets `got` to 4 and answers kResultFalse.
Vst3_tresult MemoryStream::read(Vst3_IBStream* s, void* buffer, Vst3_int32 n, Vst3_int32* got)
{
    MemoryStream* self = from(s);
    if (n < 0 || (buffer == nullptr && n > 0))
    {
        return Vst3_kInvalidArgument;
    }
    const int64_t size = static_cast<int64_t>(self->bytes_.size());
    // seek() may have put the position past the end. The difference is then negative, and the
    // lower limit of 0 turns it into an empty read.
    const int64_t count = std::max<int64_t>(0, std::min<int64_t>(n, size - self->position_));
    if (count > 0)
    {
        std::memcpy(buffer, self->bytes_.data() + self->position_, static_cast<size_t>(count));
    }
    self->position_ += count;
    // The count is optional for the caller.
    if (got != nullptr)
    {
        *got = static_cast<Vst3_int32>(count);
    }
    return count == n ? Vst3_kResultOk : Vst3_kResultFalse;
}

// Overwrites from the current position and grows the buffer when the write goes past its end.
Vst3_tresult MemoryStream::write(Vst3_IBStream* s, void* buffer, Vst3_int32 n, Vst3_int32* put)
{
    MemoryStream* self = from(s);
    if (n < 0 || (buffer == nullptr && n > 0))
    {
        return Vst3_kInvalidArgument;
    }
    const auto end = static_cast<size_t>(self->position_) + static_cast<size_t>(n);
    if (end > self->bytes_.size())
    {
        // New bytes are zero, which also fills a gap left by seek(): with 4 bytes held and the
        // position at 8, writing 4 makes 12 bytes, of which 4 to 7 are zero.
        self->bytes_.resize(end);
    }
    if (n > 0)
    {
        std::memcpy(self->bytes_.data() + self->position_, buffer, static_cast<size_t>(n));
    }
    self->position_ += n;
    if (put != nullptr)
    {
        *put = n;
    }
    return Vst3_kResultOk;
}

Vst3_tresult
MemoryStream::seek(Vst3_IBStream* s, Vst3_int64 pos, Vst3_int32 mode, Vst3_int64* result)
{
    // The position may go past the end, and the bytes are not changed by it. A refused call leaves
    // the position where it was.
    MemoryStream* self = from(s);
    int64_t base = 0;
    switch (mode)
    {
    case Vst3_IBStream_kIBSeekSet:
        base = 0;
        break;
    case Vst3_IBStream_kIBSeekCur:
        base = self->position_;
        break;
    case Vst3_IBStream_kIBSeekEnd:
        base = static_cast<int64_t>(self->bytes_.size());
        break;
    default:
        return Vst3_kInvalidArgument;
    }
    // Allows targets from 0 to INT32_MAX. `pos` comes from the module and is compared before it is
    // added, so that an extreme value cannot overflow. With 12 bytes and kIBSeekEnd, -4 leads to 8
    // while -13 is refused.
    if (pos < -base || pos > INT32_MAX - base)
    {
        return Vst3_kInvalidArgument;
    }
    self->position_ = base + pos;
    // Optional here, unlike in tell(), where the position is the whole answer.
    if (result != nullptr)
    {
        *result = self->position_;
    }
    return Vst3_kResultOk;
}

Vst3_tresult MemoryStream::tell(Vst3_IBStream* s, Vst3_int64* pos)
{
    if (pos == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    *pos = from(s)->position_;
    return Vst3_kResultOk;
}

// ---------------------------------------------------------------------------------------------
// ParameterChanges
// ---------------------------------------------------------------------------------------------

const Vst3_IParameterChangesVtbl ParameterChanges::vtbl_ = {
    ParameterChanges::queryInterface,   ParameterChanges::addRef,
    ParameterChanges::release,          ParameterChanges::getParameterCount,
    ParameterChanges::getParameterData, ParameterChanges::addParameterData,
};

// One table serves all queues; which queue is meant follows from the facet's address, see
// queueOf().
const Vst3_IParamValueQueueVtbl ParameterChanges::queueVtbl_ = {
    ParameterChanges::queueQueryInterface, ParameterChanges::queueAddRef,
    ParameterChanges::queueRelease,        ParameterChanges::queueGetParameterId,
    ParameterChanges::queueGetPointCount,  ParameterChanges::queueGetPoint,
    ParameterChanges::queueAddPoint,
};

// As with the stream, the facet refers back to this object, which must therefore stay in place.
ParameterChanges::ParameterChanges() : facet_{{&vtbl_}, this} {}

ParameterChanges* ParameterChanges::from(Vst3_IParameterChanges* c)
{
    return facetOf<Facet<Vst3_IParameterChanges, ParameterChanges>>(c)->owner;
}

// Finds the queue by the facet's place in queueFacets_: the third facet stands for queues_[2].
// This needs both lists to have the same length and order, which queueFor() keeps.
ParameterChanges::Queue* ParameterChanges::queueOf(Vst3_IParamValueQueue* q,
                                                   ParameterChanges** owner)
{
    auto* facet = facetOf<Facet<Vst3_IParamValueQueue, ParameterChanges>>(q);
    ParameterChanges* self = facet->owner;
    const auto index = static_cast<size_t>(facet - self->queueFacets_.data());
    if (owner != nullptr)
    {
        *owner = self;
    }
    return &self->queues_[index];
}

// Empties the queues but keeps them for the next block. Only the first `used_` can hold points;
// those behind were emptied earlier or are emptied by queueFor() when they are taken.
void ParameterChanges::clear()
{
    for (size_t i = 0; i < used_; ++i)
    {
        queues_[i].points.clear();
    }
    used_ = 0;
}

// Keeps one queue per parameter id. A known id gets its queue back; a new one takes the next idle
// queue, or a fresh one when none is left. `index` is set in either case.
ParameterChanges::Queue& ParameterChanges::queueFor(Vst3_ParamID id, int32_t* index)
{
    for (size_t i = 0; i < used_; ++i)
    {
        if (queues_[i].id == id)
        {
            *index = static_cast<int32_t>(i);
            return queues_[i];
        }
    }
    if (used_ == queues_.size())
    {
        // The queue and its facet are added together, as queueOf() depends on equal positions.
        queues_.emplace_back();
        queueFacets_.push_back({{&queueVtbl_}, this});
    }
    Queue& q = queues_[used_];
    // The queue may have served another parameter in an earlier block, so both its id and its
    // points are set anew.
    q.id = id;
    q.points.clear();
    *index = static_cast<int32_t>(used_);
    ++used_;
    return q;
}

// The host's way in. Points are stored in the order of the calls, so the caller gives the offsets
// of one parameter in rising order.
void ParameterChanges::add(Vst3_ParamID id, int32_t offset, double normalized)
{
    int32_t index = 0;
    Queue& q = queueFor(id, &index);
    if (!q.points.empty() && q.points.back().offset == offset)
    {
        // A second value at the same sample replaces the first: 0.2 and then 0.5 at offset 0 leave
        // a single point of 0.5.
        q.points.back().value = normalized;
        return;
    }
    q.points.push_back({offset, normalized});
}

Vst3_tresult
ParameterChanges::queryInterface(Vst3_IParameterChanges* c, const Vst3_TUID iid, void** obj)
{
    if (sameId(iid, kFUnknownIid) || sameId(iid, kIParameterChangesIid))
    {
        *obj = c;
        return Vst3_kResultOk;
    }
    *obj = nullptr;
    return Vst3_kNoInterface;
}

// Host-owned for the whole render; the module only borrows it within process.
Vst3_uint32 ParameterChanges::addRef(Vst3_IParameterChanges*)
{
    return 1;
}
Vst3_uint32 ParameterChanges::release(Vst3_IParameterChanges*)
{
    return 1;
}

Vst3_int32 ParameterChanges::getParameterCount(Vst3_IParameterChanges* c)
{
    // Counts the queues in use and not those held, since idle ones from earlier blocks are still
    // in the list.
    return static_cast<Vst3_int32>(from(c)->used_);
}

Vst3_IParamValueQueue* ParameterChanges::getParameterData(Vst3_IParameterChanges* c,
                                                          Vst3_int32 index)
{
    ParameterChanges* self = from(c);
    // Measured against used_ for the same reason: an idle queue must not be handed to the module.
    if (index < 0 || static_cast<size_t>(index) >= self->used_)
    {
        return nullptr;
    }
    return &self->queueFacets_[static_cast<size_t>(index)].iface;
}

// The module's way to report its own changes, such as output parameters during process(). Asking
// twice for the same id gives the same queue.
Vst3_IParamValueQueue* ParameterChanges::addParameterData(Vst3_IParameterChanges* c,
                                                          const Vst3_ParamID* id,
                                                          Vst3_int32* index)
{
    if (id == nullptr || index == nullptr)
    {
        return nullptr;
    }
    ParameterChanges* self = from(c);
    self->queueFor(*id, index);
    return &self->queueFacets_[static_cast<size_t>(*index)].iface;
}

Vst3_tresult
ParameterChanges::queueQueryInterface(Vst3_IParamValueQueue* q, const Vst3_TUID iid, void** obj)
{
    if (sameId(iid, kFUnknownIid) || sameId(iid, kIParamValueQueueIid))
    {
        *obj = q;
        return Vst3_kResultOk;
    }
    *obj = nullptr;
    return Vst3_kNoInterface;
}

Vst3_uint32 ParameterChanges::queueAddRef(Vst3_IParamValueQueue*)
{
    return 1;
}
Vst3_uint32 ParameterChanges::queueRelease(Vst3_IParamValueQueue*)
{
    return 1;
}

Vst3_ParamID ParameterChanges::queueGetParameterId(Vst3_IParamValueQueue* q)
{
    return queueOf(q, nullptr)->id;
}

Vst3_int32 ParameterChanges::queueGetPointCount(Vst3_IParamValueQueue* q)
{
    return static_cast<Vst3_int32>(queueOf(q, nullptr)->points.size());
}

Vst3_tresult ParameterChanges::queueGetPoint(Vst3_IParamValueQueue* q,
                                             Vst3_int32 index,
                                             Vst3_int32* offset,
                                             Vst3_ParamValue* value)
{
    const Queue* queue = queueOf(q, nullptr);
    // The checks cover a module that asks past the last point; neither output is written then.
    if (index < 0 || static_cast<size_t>(index) >= queue->points.size() || offset == nullptr ||
        value == nullptr)
    {
        return Vst3_kResultFalse;
    }
    *offset = queue->points[static_cast<size_t>(index)].offset;
    *value = queue->points[static_cast<size_t>(index)].value;
    return Vst3_kResultOk;
}

Vst3_tresult ParameterChanges::queueAddPoint(Vst3_IParamValueQueue* q,
                                             Vst3_int32 offset,
                                             Vst3_ParamValue value,
                                             Vst3_int32* index)
{
    Queue* queue = queueOf(q, nullptr);
    // Keeps the points in time order by refusing an earlier offset. An equal one is added as a
    // further point, so a module can describe a jump within one sample, whereas add() replaces the
    // value.
    if (!queue->points.empty() && offset < queue->points.back().offset)
    {
        return Vst3_kResultFalse;
    }
    queue->points.push_back({offset, value});
    if (index != nullptr)
    {
        *index = static_cast<Vst3_int32>(queue->points.size() - 1);
    }
    return Vst3_kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Plugin
// ---------------------------------------------------------------------------------------------

const Vst3_IComponentHandlerVtbl Plugin::handlerVtbl_ = {
    Plugin::handlerQueryInterface,   Plugin::handlerAddRef,      Plugin::handlerRelease,
    Plugin::handlerBeginEdit,        Plugin::handlerPerformEdit, Plugin::handlerEndEdit,
    Plugin::handlerRestartComponent,
};

// The host context answers FUnknown only: vdhost offers no IHostApplication services, and a
// plug-in that asks for them learns so through kNoInterface.
const Vst3_FUnknownVtbl Plugin::contextVtbl_ = {
    Plugin::contextQueryInterface,
    Plugin::contextAddRef,
    Plugin::contextRelease,
};

// Brings the plug-in to the point where its state and parameters can be used: create, initialize,
// find the processor and the controller, link the two, hand over the state, then read parameters
// and buses. Audio needs prepare() and start() on top. A required step that fails ends the
// program, so a finished object has a component and a processor, while controller_ may be null.
Plugin::Plugin(const Module& module, const ClassEntry& cls)
    : className_(cls.name), handler_{{&handlerVtbl_}, this}, context_{{&contextVtbl_}, this}
{
    Vst3_IPluginFactory* f = module.factory;
    void* obj = nullptr;
    Vst3_tresult r = f->vtbl->createInstance(f, cls.cid, kIComponentIid, &obj);
    if (r != Vst3_kResultOk || obj == nullptr)
    {
        die(Exit::pluginRefused, "the factory refused to create \"%s\" (result %d)",
            className_.c_str(), r);
    }
    component_ = static_cast<Vst3_IComponent*>(obj);
    r = component_->vtbl->initialize(component_, &context_.iface);
    if (r != Vst3_kResultOk)
    {
        // The component did not initialize, so it is released without a call to terminate().
        releaseIface(component_);
        die(Exit::pluginRefused, "\"%s\" refused initialize (result %d)", className_.c_str(), r);
    }
    // A second interface of the same object, with its own reference, which the destructor releases
    // separately.
    processor_ = queryIface<Vst3_IAudioProcessor>(component_, kIAudioProcessorIid);
    if (processor_ == nullptr)
    {
        die(Exit::pluginRefused, "\"%s\" is not an audio processor: it lacks IAudioProcessor",
            className_.c_str());
    }

    // The edit controller: a separate class when the processor names one, else the processor
    // itself when it answers IEditController. A plug-in may also have none.
    Vst3_TUID controllerCid{};
    if (component_->vtbl->getControllerClassId(component_, controllerCid) == Vst3_kResultOk &&
        f->vtbl->createInstance(f, controllerCid, kIEditControllerIid, &obj) == Vst3_kResultOk &&
        obj != nullptr)
    {
        controller_ = static_cast<Vst3_IEditController*>(obj);
        r = controller_->vtbl->initialize(controller_, &context_.iface);
        if (r != Vst3_kResultOk)
        {
            releaseIface(controller_);
            die(Exit::pluginRefused, "the controller of \"%s\" refused initialize (result %d)",
                className_.c_str(), r);
        }
    }
    else
    {
        // Reached also when the processor names a controller class that the factory will not
        // create: the component itself is then asked.
        controller_ = queryIface<Vst3_IEditController>(component_, kIEditControllerIid);
        // With both roles in one object there is nothing to connect, no state to pass on, and
        // terminate() must be called once and not twice.
        controllerIsComponent_ = controller_ != nullptr;
    }
    if (controller_ != nullptr)
    {
        // The handler is in place before the two halves exchange messages or state, so a
        // controller that reports back during those calls has someone to call.
        controller_->vtbl->setComponentHandler(controller_, &handler_.iface);
        connect();
        // Comes after connect(), and before the parameters are listed, so that the controller
        // already knows the processor's values.
        handOverState();
        const int32_t count = controller_->vtbl->getParameterCount(controller_);
        for (int32_t i = 0; i < count; ++i)
        {
            ParameterEntry p{};
            if (controller_->vtbl->getParameterInfo(controller_, i, &p.info) != Vst3_kResultOk)
            {
                // A parameter without a description is left out, and those behind it move up. The
                // order is otherwise the controller's, and vdpreset relies on it to find a value's
                // place in the state.
                continue;
            }
            // 128 is the length of the text fields in 16-bit units.
            p.title = toUtf8(p.info.title, 128);
            p.shortTitle = toUtf8(p.info.shortTitle, 128);
            p.units = toUtf8(p.info.units, 128);
            params_.push_back(p);
        }
    }

    // Read once and kept: the channel counts and the buffers built in prepare() both come from
    // these lists. An instrument may well have no input bus, which leaves its list empty.
    for (Vst3_BusDirection dir : {Vst3_kInput, Vst3_kOutput})
    {
        auto& list = dir == Vst3_kInput ? inputs_ : outputs_;
        const int32_t count = component_->vtbl->getBusCount(component_, Vst3_kAudio, dir);
        for (int32_t i = 0; i < count; ++i)
        {
            Vst3_BusInfo bus{};
            if (component_->vtbl->getBusInfo(component_, Vst3_kAudio, dir, i, &bus) !=
                Vst3_kResultOk)
            {
                die(Exit::pluginRefused, "\"%s\" refused getBusInfo for audio bus %d",
                    className_.c_str(), i);
            }
            list.push_back(bus);
        }
    }
}

// Takes things down in the reverse order of the constructor: stop the audio, undo the connection,
// end the controller, then the component. The module must still be loaded.
Plugin::~Plugin()
{
    stop();
    // The halves are told to part before either is terminated, so neither keeps a pointer to a
    // partner that is gone.
    if (componentPoint_ != nullptr && controllerPoint_ != nullptr)
    {
        componentPoint_->vtbl->disconnect(componentPoint_, controllerPoint_);
        controllerPoint_->vtbl->disconnect(controllerPoint_, componentPoint_);
    }
    releaseIface(componentPoint_);
    releaseIface(controllerPoint_);
    if (controller_ != nullptr)
    {
        // handler_ is a member of this object and is about to disappear, so the controller must
        // forget it first.
        controller_->vtbl->setComponentHandler(controller_, nullptr);
        // A controller that is the component is terminated with it further down.
        if (!controllerIsComponent_)
        {
            controller_->vtbl->terminate(controller_);
        }
        releaseIface(controller_);
    }
    // This reference belongs to the component's object as well and is given back before the
    // component is ended.
    releaseIface(processor_);
    if (component_ != nullptr)
    {
        component_->vtbl->terminate(component_);
        releaseIface(component_);
    }
}

void Plugin::connect()
{
    if (controllerIsComponent_)
    {
        return;
    }
    componentPoint_ = queryIface<Vst3_IConnectionPoint>(component_, kIConnectionPointIid);
    controllerPoint_ = queryIface<Vst3_IConnectionPoint>(controller_, kIConnectionPointIid);
    // The link needs both ends. If one half offers no connection point, the other is released as
    // well, and the destructor then finds nothing to disconnect.
    if (componentPoint_ == nullptr || controllerPoint_ == nullptr)
    {
        releaseIface(componentPoint_);
        releaseIface(controllerPoint_);
        return;
    }
    // Each half gets the other's own pointer, with no host object in between.
    componentPoint_->vtbl->connect(componentPoint_, controllerPoint_);
    controllerPoint_->vtbl->connect(controllerPoint_, componentPoint_);
}

// The processor's state goes to the controller, as after every load.
void Plugin::handOverState()
{
    if (controller_ == nullptr || controllerIsComponent_)
    {
        return;
    }
    MemoryStream stream;
    if (component_->vtbl->getState(component_, stream.stream()) == Vst3_kResultOk)
    {
        // Writing left the position at the end of the stream; without the rewind the controller
        // would read nothing.
        stream.rewind();
        controller_->vtbl->setComponentState(controller_, stream.stream());
    }
}

int32_t Plugin::mainInputChannels() const
{
    // Bus 0 is the main bus. A plug-in without inputs gives 0, which a caller must be ready for.
    return inputs_.empty() ? 0 : inputs_[0].channelCount;
}
int32_t Plugin::mainOutputChannels() const
{
    return outputs_.empty() ? 0 : outputs_[0].channelCount;
}

int32_t Plugin::eventBusCount(Vst3_BusDirection dir) const
{
    return component_->vtbl->getBusCount(component_, Vst3_kEvent, dir);
}

// Looks for a title or short title first, ignoring case, and tries the text as a number only when
// no name fits. A parameter titled "2" is thus found before one with the id 2. The pointer leads
// into params_ and holds as long as the Plugin lives; null means not found.
const ParameterEntry* Plugin::findParameter(const std::string& key) const
{
    auto same = [](const std::string& a, const std::string& b)
    {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y)
                          {
                              // tolower() is undefined for negative values other than EOF, so the
                              // bytes of UTF-8 titles are made unsigned first.
                              return std::tolower(static_cast<unsigned char>(x)) ==
                                     std::tolower(static_cast<unsigned char>(y));
                          });
    };
    for (const ParameterEntry& p : params_)
    {
        if (same(p.title, key) || (!p.shortTitle.empty() && same(p.shortTitle, key)))
        {
            return &p;
        }
    }
    // An id, in decimal or 0x hex.
    if (!key.empty() && std::isdigit(static_cast<unsigned char>(key[0])))
    {
        errno = 0;
        char* end = nullptr;
        // Base 0 lets the prefix decide: "31" and "0x1F" are both 31, and a leading 0 reads as
        // octal, so "010" is 8.
        const unsigned long long id = std::strtoull(key.c_str(), &end, 0);
        // The whole text must be a number that fits an id: "12abc" stops early at the "a", and a
        // value above UINT32_MAX is no id.
        if (errno == 0 && *end == '\0' && id <= UINT32_MAX)
        {
            for (const ParameterEntry& p : params_)
            {
                if (p.info.id == id)
                {
                    return &p;
                }
            }
        }
    }
    return nullptr;
}

double Plugin::normalizedFromPlain(Vst3_ParamID id, double plain) const
{
    // Needs a controller, as do the conversions and queries that follow. An id taken from params_
    // is proof of one, because the list is filled only when there is a controller.
    return controller_->vtbl->plainParamToNormalized(controller_, id, plain);
}

double Plugin::plainFromNormalized(Vst3_ParamID id, double normalized) const
{
    return controller_->vtbl->normalizedParamToPlain(controller_, id, normalized);
}

double Plugin::currentNormalized(Vst3_ParamID id) const
{
    return controller_->vtbl->getParamNormalized(controller_, id);
}

std::string Plugin::textOf(Vst3_ParamID id, double normalized) const
{
    Vst3_String128 text{};
    if (controller_->vtbl->getParamStringByValue(controller_, id, normalized, text) !=
        Vst3_kResultOk)
    {
        return "";
    }
    // Makes sure of an end, should the plug-in have filled all 128 units.
    text[127] = 0;
    return toUtf8(text, 128);
}

bool Plugin::normalizedFromText(Vst3_ParamID id, const std::string& text, double* normalized) const
{
    std::u16string wide = toUtf16(text);
    // 127 units and the terminator fill the 128 of the field. The count is taken after the
    // conversion, since a character beyond U+FFFF takes two units.
    if (wide.size() > 127)
    {
        return false;
    }
    // Zeroed, so whatever the text does not cover serves as its terminator.
    Vst3_String128 buffer{};
    std::copy(wide.begin(), wide.end(), buffer);
    return controller_->vtbl->getParamValueByString(controller_, id, buffer, normalized) ==
           Vst3_kResultOk;
}

void Plugin::setControllerValue(Vst3_ParamID id, double normalized)
{
    // Changes the controller's view only. The processor learns of a value through the changes
    // given to process() or through setState().
    if (controller_ != nullptr)
    {
        controller_->vtbl->setParamNormalized(controller_, id, normalized);
    }
}

// Asks the processor and not the controller, so the bytes are what a preset's "Comp" chunk holds.
// A refusal ends the program, unlike in setState(), which leaves the decision to its caller.
std::vector<uint8_t> Plugin::getState()
{
    MemoryStream stream;
    const Vst3_tresult r = component_->vtbl->getState(component_, stream.stream());
    if (r != Vst3_kResultOk)
    {
        die(Exit::pluginRefused, "\"%s\" refused getState (result %d)", className_.c_str(), r);
    }
    return stream.bytes();
}

// The processor decides: when it refuses, the controller is not told, and the two still agree. The
// stream works on its own copy of `image`.
bool Plugin::setState(const std::vector<uint8_t>& image)
{
    MemoryStream stream(image);
    if (component_->vtbl->setState(component_, stream.stream()) != Vst3_kResultOk)
    {
        return false;
    }
    if (controller_ != nullptr && !controllerIsComponent_)
    {
        // The processor has read up to the end, so the controller needs the stream from the start
        // again.
        stream.rewind();
        controller_->vtbl->setComponentState(controller_, stream.stream());
    }
    return true;
}

// Fixes the sample rate and the largest block and builds the buffers. Call it before start(),
// since VST 3 wants the setup and the bus changes made while the plug-in is inactive.
void Plugin::prepare(double sampleRate, int32_t maxBlock, int32_t processMode)
{
    if (processor_->vtbl->canProcessSampleSize(processor_, Vst3_kSample32) != Vst3_kResultOk)
    {
        die(Exit::pluginRefused, "\"%s\" cannot process 32-bit samples", className_.c_str());
    }
    Vst3_ProcessSetup setup{};
    setup.processMode = processMode;
    setup.symbolicSampleSize = Vst3_kSample32;
    setup.maxSamplesPerBlock = maxBlock;
    setup.sampleRate = sampleRate;
    const Vst3_tresult r = processor_->vtbl->setupProcessing(processor_, &setup);
    if (r != Vst3_kResultOk)
    {
        die(Exit::pluginRefused,
            "\"%s\" refused setupProcessing at %g Hz, %d-sample blocks (result %d)",
            className_.c_str(), sampleRate, maxBlock, r);
    }
    maxBlock_ = maxBlock;
    processMode_ = processMode;

    // The main buses carry the audio; aux and event buses stay off, but every audio bus still
    // gets buffers of its width, as the process call expects.
    for (Vst3_BusDirection dir : {Vst3_kInput, Vst3_kOutput})
    {
        const auto& buses = dir == Vst3_kInput ? inputs_ : outputs_;
        auto& channels = dir == Vst3_kInput ? inputChannels_ : outputChannels_;
        auto& pointers = dir == Vst3_kInput ? inputPointers_ : outputPointers_;
        auto& buffers = dir == Vst3_kInput ? inputBuffers_ : outputBuffers_;
        // Dropping the old buffers first lets prepare() be called again with another block size.
        channels.clear();
        pointers.assign(buses.size(), {});
        buffers.assign(buses.size(), Vst3_AudioBusBuffers{});
        for (size_t b = 0; b < buses.size(); ++b)
        {
            const Vst3_TBool on = b == 0 ? 1 : 0;
            const Vst3_tresult a = component_->vtbl->activateBus(component_, Vst3_kAudio, dir,
                                                                 static_cast<int32_t>(b), on);
            // Only the main bus has to accept. An aux bus is being switched off, and its answer
            // does not matter.
            if (on != 0 && a != Vst3_kResultOk)
            {
                die(Exit::pluginRefused,
                    "\"%s\" refused to activate its main audio %s bus (result %d)",
                    className_.c_str(), dir == Vst3_kInput ? "input" : "output", a);
            }
            for (int32_t c = 0; c < buses[b].channelCount; ++c)
            {
                // One silent buffer per channel, `maxBlock` samples long. The channels of all
                // buses lie one after another in a flat list.
                channels.emplace_back(static_cast<size_t>(maxBlock), 0.0f);
            }
        }
        // Runs on across the buses: with a main bus of 2 channels and an aux bus of 1, the first
        // gets channels 0 and 1 and the second gets channel 2.
        size_t next = 0;
        for (size_t b = 0; b < buses.size(); ++b)
        {
            for (int32_t c = 0; c < buses[b].channelCount; ++c)
            {
                pointers[b].push_back(channels[next++].data());
            }
            buffers[b].numChannels = buses[b].channelCount;
            buffers[b].silenceFlags = 0;
            // Points into the inner vector, which must not change its size after this.
            buffers[b].channelBuffers32 = pointers[b].data();
        }
    }
    for (Vst3_BusDirection dir : {Vst3_kInput, Vst3_kOutput})
    {
        for (int32_t b = 0; b < eventBusCount(dir); ++b)
        {
            component_->vtbl->activateBus(component_, Vst3_kEvent, dir, b, 0);
        }
    }
}

uint32_t Plugin::latencySamples() const
{
    return processor_->vtbl->getLatencySamples(processor_);
}
uint32_t Plugin::tailSamples() const
{
    return processor_->vtbl->getTailSamples(processor_);
}

uint32_t Plugin::processContextRequirements() const
{
    auto* req =
        queryIface<Vst3_IProcessContextRequirements>(component_, kIProcessContextRequirementsIid);
    // The interface is optional. A plug-in without it gives 0, the same as one that asks for
    // nothing.
    if (req == nullptr)
    {
        return 0;
    }
    const uint32_t flags = req->vtbl->getProcessContextRequirements(req);
    releaseIface(req);
    return flags;
}

// Needs prepare() first. The plug-in is made active before processing is switched on, as VST 3
// prescribes.
void Plugin::start()
{
    const Vst3_tresult r = component_->vtbl->setActive(component_, 1);
    if (r != Vst3_kResultOk)
    {
        die(Exit::pluginRefused, "\"%s\" refused setActive (result %d)", className_.c_str(), r);
    }
    // Set as soon as the call has worked, so that stop() undoes exactly what was done.
    active_ = true;
    // Many plug-ins answer kNotImplemented here, as they may: the result does not matter.
    processor_->vtbl->setProcessing(processor_, 1);
    processing_ = true;
}

// Reverses start(). Each flag is checked and cleared, so calling it twice, or without a start(),
// is harmless; the destructor relies on that.
void Plugin::stop()
{
    if (processing_)
    {
        processor_->vtbl->setProcessing(processor_, 0);
        processing_ = false;
    }
    if (active_)
    {
        component_->vtbl->setActive(component_, 0);
        active_ = false;
    }
}

// Runs one block from the input buffers into the output buffers. `n` must not exceed the block
// size given to prepare(), because the buffers hold no more; that is not checked here. `changes`
// may be null when no parameter moves.
void Plugin::process(int32_t n, ParameterChanges* changes)
{
    // The module adds its output changes to this list, so those of the previous block must go
    // first.
    outputChanges_.clear();
    Vst3_ProcessData data{};
    data.processMode = processMode_;
    data.symbolicSampleSize = Vst3_kSample32;
    data.numSamples = n;
    data.numInputs = static_cast<int32_t>(inputBuffers_.size());
    data.numOutputs = static_cast<int32_t>(outputBuffers_.size());
    // Without any bus the count is 0 and the pointer null.
    data.inputs = inputBuffers_.empty() ? nullptr : inputBuffers_.data();
    data.outputs = outputBuffers_.empty() ? nullptr : outputBuffers_.data();
    data.inputParameterChanges = changes != nullptr ? changes->changes() : nullptr;
    data.outputParameterChanges = outputChanges_.changes();
    for (auto& b : outputBuffers_)
    {
        // The plug-in sets these flags to mark silent channels. Without the reset, a mark from an
        // earlier block would remain when the plug-in leaves the field alone.
        b.silenceFlags = 0;
    }
    const Vst3_tresult r = processor_->vtbl->process(processor_, &data);
    if (r != Vst3_kResultOk)
    {
        die(Exit::pluginRefused, "\"%s\" refused a process call of %d samples (result %d)",
            className_.c_str(), n, r);
    }
}

Vst3_tresult
Plugin::handlerQueryInterface(Vst3_IComponentHandler* h, const Vst3_TUID iid, void** obj)
{
    // Hands out the same pointer for both ids, because the function table of the handler begins
    // with the three functions of FUnknown.
    if (sameId(iid, kFUnknownIid) || sameId(iid, kIComponentHandlerIid))
    {
        *obj = h;
        return Vst3_kResultOk;
    }
    *obj = nullptr;
    return Vst3_kNoInterface;
}

// The handler and the context live as long as the Plugin that owns them; counts are nominal.
Vst3_uint32 Plugin::handlerAddRef(Vst3_IComponentHandler*)
{
    return 1;
}
Vst3_uint32 Plugin::handlerRelease(Vst3_IComponentHandler*)
{
    return 1;
}
// A command-line render has no user editing: edits and restart requests are taken and dropped.
Vst3_tresult Plugin::handlerBeginEdit(Vst3_IComponentHandler*, Vst3_ParamID)
{
    return Vst3_kResultOk;
}
Vst3_tresult Plugin::handlerPerformEdit(Vst3_IComponentHandler*, Vst3_ParamID, Vst3_ParamValue)
{
    return Vst3_kResultOk;
}
Vst3_tresult Plugin::handlerEndEdit(Vst3_IComponentHandler*, Vst3_ParamID)
{
    return Vst3_kResultOk;
}
Vst3_tresult Plugin::handlerRestartComponent(Vst3_IComponentHandler*, Vst3_int32)
{
    return Vst3_kResultOk;
}

Vst3_tresult Plugin::contextQueryInterface(Vst3_FUnknown* c, const Vst3_TUID iid, void** obj)
{
    if (sameId(iid, kFUnknownIid))
    {
        *obj = c;
        return Vst3_kResultOk;
    }
    *obj = nullptr;
    return Vst3_kNoInterface;
}

Vst3_uint32 Plugin::contextAddRef(Vst3_FUnknown*)
{
    return 1;
}
Vst3_uint32 Plugin::contextRelease(Vst3_FUnknown*)
{
    return 1;
}

} // namespace vdhost
