// Windows: module entry and exit through DllMain, and the install paths that the entry works
// out from the DLL's own file name, for folders whose names the 8-bit file-name API cannot
// give whole: paths longer than MAX_PATH (260 characters) and characters outside the ANSI code
// page. The probe DLL is the module linked from the same objects, exporting getBindirCb and
// getDatadirCb as well. Each case copies it to <temp>\<folders>\Contents\x86_64-win\, loads it
// there with LoadLibraryW (the loader calls DllMain) and expects the UTF-8 form of exactly that
// folder and of the bundle's Contents\Resources.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace
{

constexpr const wchar_t* kProbeName = L"vd_paths_probe.vst3";
using PathProc = const char* (*)();

std::wstring widen(const std::string& utf8)
{
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                          static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), units);
    return wide;
}

std::string narrow(const std::wstring& wide)
{
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                        utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::wstring folderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

// The folder of this test program, where the build puts the probe DLL too.
std::wstring programFolder()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length < name.size())
        {
            name.resize(length);
            return folderOf(name);
        }
        name.resize(name.size() * 2);
    }
}

// The file functions take paths beyond MAX_PATH in this form only.
std::wstring extended(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

std::string withoutExtendedPrefix(const std::string& path)
{
    const std::string prefix = "\\\\?\\";
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

// Folders and files made by one case, removed again (deepest first) however the case ends.
struct TempTree
{
    std::vector<std::wstring> folders;
    std::vector<std::wstring> files;

    // Makes root and each folder of the relative path below it.
    bool makeFolders(const std::wstring& root, const std::wstring& relative)
    {
        std::wstring path = root;
        if (!CreateDirectoryW(extended(path).c_str(), nullptr))
        {
            return false;
        }
        folders.push_back(path);
        size_t start = 0;
        while (start <= relative.size())
        {
            const size_t end = std::min(relative.find(L'\\', start), relative.size());
            path += L'\\' + relative.substr(start, end - start);
            if (!CreateDirectoryW(extended(path).c_str(), nullptr))
            {
                return false;
            }
            folders.push_back(path);
            start = end + 1;
        }
        return true;
    }

    ~TempTree()
    {
        for (auto it = files.rbegin(); it != files.rend(); ++it)
        {
            DeleteFileW(extended(*it).c_str());
        }
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        {
            RemoveDirectoryW(extended(*it).c_str());
        }
    }
};

std::string repeated(const std::string& part, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
    {
        s += (i == 0 ? "" : "\\") + part;
    }
    return s;
}

// A loaded DLL, freed (DllMain detach) when the case ends.
struct Library
{
    HMODULE handle;
    ~Library()
    {
        if (handle != nullptr)
        {
            FreeLibrary(handle);
        }
    }
};

template <typename F> F exported(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The temporary folder, without its trailing separator.
std::wstring tempFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring temp(buffer, length);
    if (!temp.empty() && temp.back() == L'\\')
    {
        temp.pop_back();
    }
    return temp;
}

// A fresh folder name under the temporary folder for this process and `tag`.
std::wstring caseRoot(const std::string& tag)
{
    return tempFolder() + L"\\vd-paths-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           widen(tag);
}

// Copies the probe to root\bundle\Contents\x86_64-win\ (bundle: UTF-8, '\'-separated) and
// answers the copy's name; empty on failure (with the test failed).
std::wstring installProbe(TempTree& tree, const std::wstring& root, const std::string& bundle)
{
    const std::wstring probe = programFolder() + L'\\' + kProbeName;
    const std::wstring folder = widen(bundle) + L"\\Contents\\x86_64-win";
    if (!tree.makeFolders(root, folder))
    {
        ADD_FAILURE() << "CreateDirectoryW: error " << GetLastError();
        return {};
    }
    const std::wstring module = root + L'\\' + folder + L'\\' + kProbeName;
    if (!CopyFileW(extended(probe).c_str(), extended(module).c_str(), TRUE))
    {
        ADD_FAILURE() << "CopyFileW: error " << GetLastError();
        return {};
    }
    tree.files.push_back(module);
    return module;
}

using DllMainProc = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

std::string text(PathProc path)
{
    const char* p = path();
    return p != nullptr ? withoutExtendedPrefix(p) : "(null)";
}

struct Case
{
    std::string folders;  // UTF-8, below the case's root; the last one is the bundle
    bool extendedLoad;    // LoadLibraryW gets the \\?\ form, which paths beyond MAX_PATH need
    size_t minimumLength; // the module path is at least this long (UTF-16 units)
    const char* what;
};

// One case: the probe copied into root\<folders>\Contents\x86_64-win, loaded, asked, freed.
void checkCase(const Case& c, const std::wstring& root)
{
    TempTree tree;
    const std::wstring module = installProbe(tree, root, c.folders);
    ASSERT_FALSE(module.empty());
    ASSERT_GE(module.size(), c.minimumLength);

    const std::wstring loadPath = c.extendedLoad ? extended(module) : module;
    const Library probeDll{LoadLibraryW(loadPath.c_str())};
    ASSERT_NE(probeDll.handle, nullptr) << "LoadLibraryW: error " << GetLastError()
                                        << " (1114: DllMain answered FALSE, the entry failed)";
    const auto bindir = exported<PathProc>(probeDll.handle, "getBindirCb");
    const auto datadir = exported<PathProc>(probeDll.handle, "getDatadirCb");
    ASSERT_NE(bindir, nullptr);
    ASSERT_NE(datadir, nullptr);

    // Windows hands the name back in the form it was loaded by, \\?\ included; Wine drops the
    // prefix. Both name the same folder, so the prefix is not compared.
    EXPECT_EQ(text(bindir), narrow(folderOf(module)));
    EXPECT_EQ(text(datadir), narrow(folderOf(folderOf(module)) + L"\\Resources"));
}

TEST(WindowsModulePaths, WholeFolderNamesInUtf8)
{
    const std::string longPart(60, 'a');
    const std::string nonAnsi = "\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
                                "\xC3\xBC \xF0\x9F\x8E\xB8"; // "Ωmega 日本語 ü 🎸"
    const Case cases[] = {
        {"plain\\b.vst3", false, 0, "ASCII names, well under MAX_PATH"},
        {nonAnsi + "\\b.vst3", false, 0,
         "Greek, CJK and an astral-plane emoji, none in an ANSI code page"},
        {repeated(longPart, 5) + "\\b.vst3", true, MAX_PATH + 1, "longer than MAX_PATH"},
        {repeated(nonAnsi + " " + longPart, 4) + "\\b.vst3", true, MAX_PATH + 1,
         "longer than MAX_PATH and outside the ANSI code page"},
    };
    RecordProperty("ansi_code_page", static_cast<int>(GetACP()));
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        checkCase(c, caseRoot("names" + std::to_string(index++)));
    }
}

// The loader calls DllMain once for the load and once for the unload; the steps here call the
// exported DllMain by hand as well, to see the count: only the first process attach works the
// paths out, only the detach that matches the last attach frees them, and the thread reasons do
// nothing. The unload at the end is the loader's detach of the last step's attach.
TEST(WindowsModuleEntry, AttachesAreCountedAndTheLastDetachFreesThePaths)
{
    TempTree tree;
    const std::wstring module = installProbe(tree, caseRoot("count"), "p.vst3");
    ASSERT_FALSE(module.empty());
    const Library probeDll{LoadLibraryW(module.c_str())};
    ASSERT_NE(probeDll.handle, nullptr) << "LoadLibraryW: error " << GetLastError();
    const auto dllMain = exported<DllMainProc>(probeDll.handle, "DllMain");
    const auto bindir = exported<PathProc>(probeDll.handle, "getBindirCb");
    ASSERT_NE(dllMain, nullptr);
    ASSERT_NE(bindir, nullptr);
    const std::string want = narrow(folderOf(module));
    ASSERT_EQ(text(bindir), want) << "the loader's attach worked the paths out";
    const char* first = bindir();

    enum class Paths
    {
        same,   // the very string of the first attach
        none,   // freed
        afresh, // worked out again: same text
    };
    struct Step
    {
        DWORD reason;
        Paths paths;
        const char* what;
    };
    const Step steps[] = {
        {DLL_THREAD_ATTACH, Paths::same, "a thread attach does nothing"},
        {DLL_THREAD_DETACH, Paths::same, "a thread detach does nothing"},
        {DLL_PROCESS_ATTACH, Paths::same, "a second attach only counts"},
        {DLL_PROCESS_DETACH, Paths::same, "a detach while an attach remains keeps the paths"},
        {DLL_PROCESS_DETACH, Paths::none, "the last detach frees them"},
        {DLL_PROCESS_DETACH, Paths::none, "a detach without an attach changes nothing"},
        {DLL_PROCESS_ATTACH, Paths::afresh, "an attach after the last detach works them out"},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        EXPECT_TRUE(dllMain(probeDll.handle, s.reason, nullptr));
        switch (s.paths)
        {
        case Paths::same:
            EXPECT_EQ(bindir(), first);
            break;
        case Paths::none:
            EXPECT_EQ(bindir(), nullptr);
            break;
        case Paths::afresh:
            EXPECT_EQ(text(bindir), want);
            break;
        }
    }
}

} // namespace
