// The install paths that module entry works out, on a test build of the module that also
// exports getBindirCb and getDatadirCb, copied into bundle layouts in a temporary folder.
#include "host_module.h"

namespace fs = std::filesystem;

namespace
{

using pathProc = const char* (*)();

struct probe
{
    hostModule module;
    pathProc bindir;
    pathProc datadir;

    explicit probe(const fs::path& file)
        : module(file.string()), bindir(module.symbol<pathProc>("getBindirCb")),
          datadir(module.symbol<pathProc>("getDatadirCb"))
    {
    }
    std::string bin() const { return bindir() != nullptr ? bindir() : "(null)"; }
    std::string data() const { return datadir() != nullptr ? datadir() : "(null)"; }
};

} // namespace

// Whatever path the host loads the module by, the paths name where the file really lies.
TEST(Paths, FollowTheRealLocationOfTheModule)
{
    tempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const fs::path root = fs::canonical(tmp.path);
    struct Case
    {
        const char* what;
        fs::path (*loadPath)(const fs::path& caseDir, const fs::path& realFile);
    };
    const Case cases[] = {
        {"the file itself", [](const fs::path&, const fs::path& file) { return file; }},
        {"a symbolic link to the file",
         [](const fs::path& dir, const fs::path& file)
         {
             fs::create_directories(dir / "links");
             fs::create_symlink(file, dir / "links/m.so");
             return dir / "links/m.so";
         }},
        {"a link to the bundle folder",
         [](const fs::path& dir, const fs::path&)
         {
             fs::create_directory_symlink(dir / "real/b.vst3", dir / "alias.vst3");
             return dir / "alias.vst3/Contents/x86_64-linux/m.so";
         }},
        {"a relative link",
         [](const fs::path& dir, const fs::path&)
         {
             fs::create_directories(dir / "sub");
             fs::create_symlink("../real/b.vst3/Contents/x86_64-linux/m.so", dir / "sub/up.so");
             return dir / "sub/up.so";
         }},
        {"dot segments in the name", [](const fs::path& dir, const fs::path&)
         { return dir / "real/b.vst3/Contents/./../Contents/x86_64-linux/m.so"; }},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A copy per case: a module loads once per file, and each case needs a fresh one.
        const fs::path dir = root / ("case" + std::to_string(n++));
        const fs::path file =
            copyModule(VD_PROBE_MODULE_PATH, dir / "real/b.vst3/Contents/x86_64-linux/m.so");
        probe p(c.loadPath(dir, file));
        ASSERT_TRUE(p.module.loaded()) << p.module.error();
        ASSERT_NE(p.bindir, nullptr);
        ASSERT_NE(p.datadir, nullptr);
        EXPECT_EQ(p.bindir(), nullptr) << "no paths before entry";
        ASSERT_TRUE(p.module.moduleEntry(nullptr));
        EXPECT_EQ(p.bin(), (dir / "real/b.vst3/Contents/x86_64-linux").string());
        EXPECT_EQ(p.data(), (dir / "real/b.vst3/Contents/Resources").string());
        EXPECT_FALSE(p.module.moduleExit());
    }
}

// The paths are worked out by the first entry only and kept until the last exit.
TEST(Paths, ComputedOnceAndFreedByTheLastExit)
{
    tempDir tmp;
    const fs::path dir = fs::canonical(tmp.path);
    const fs::path file =
        copyModule(VD_PROBE_MODULE_PATH, dir / "p.vst3/Contents/x86_64-linux/p.so");
    probe p(file);
    ASSERT_TRUE(p.module.loaded()) << p.module.error();
    const std::string bin = (dir / "p.vst3/Contents/x86_64-linux").string();
    const std::string data = (dir / "p.vst3/Contents/Resources").string();

    EXPECT_FALSE(p.module.moduleExit()) << "an exit without entry";
    ASSERT_TRUE(p.module.moduleEntry(nullptr));
    const char* first = p.bindir();
    const char* firstData = p.datadir();
    EXPECT_EQ(p.bin(), bin);
    EXPECT_EQ(p.data(), data);
    ASSERT_TRUE(p.module.moduleEntry(nullptr));
    EXPECT_EQ(p.bindir(), first) << "the second entry only counts";
    EXPECT_EQ(p.datadir(), firstData);
    EXPECT_TRUE(p.module.moduleExit());
    EXPECT_EQ(p.bindir(), first) << "kept while an entry remains";
    EXPECT_EQ(p.bin(), bin);
    EXPECT_FALSE(p.module.moduleExit());
    EXPECT_EQ(p.bindir(), nullptr);
    EXPECT_EQ(p.datadir(), nullptr);
    ASSERT_TRUE(p.module.moduleEntry(nullptr));
    EXPECT_EQ(p.bin(), bin) << "worked out afresh";
    EXPECT_EQ(p.data(), data);
    EXPECT_FALSE(p.module.moduleExit());
}
