// The bundle's moduleinfo.json, written at build time by tools/vdhost/vdmoduleinfo, against the
// factory's own answers, asked here directly through the module's exports (not through the
// host code that wrote the file). Runs in every build that writes the file: cross builds too,
// and the Windows build under Wine, where the file comes from the DLL's factory.

#include "binding/vst3/vst3.h"
#include "module_loader.h"
#include "tools/json_reader.h"
#include "tools/vdhost/moduleinfo.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace
{

std::string slurp(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The 32 hex digits of an id as moduleinfo.json writes it: the id's words most significant
// byte first. The COM-compatible order (Windows) stores the first word and the two halves of the
// second little-endian; the others store the bytes in that order already.
std::string hexOf(const char cid[16])
{
#if VST3_COM_COMPATIBLE
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
    static const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int i : order)
    {
        const auto b = static_cast<unsigned char>(cid[i]);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string ascii(const Vst3_char16* text)
{
    std::string s;
    for (size_t i = 0; i < 64 && text[i] != 0; ++i)
    {
        s += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    return s;
}

// The bundle's moduleinfo.json, written at build time, says what the factory answers. The
// factory is asked here directly, not through vdhost.
TEST(ModuleInfo, AgreesWithTheFactory)
{
    vdtest::JsonReader reader(slurp(VD_TEST_MODULEINFO));
    const vdtest::Json m = reader.parse();
    ASSERT_TRUE(reader.ok()) << VD_TEST_MODULEINFO;

    std::string error;
    void* handle = moduleLoader::open(VD_TEST_BUNDLE_BINARY, &error);
    ASSERT_NE(handle, nullptr) << error;
    auto getFactory = reinterpret_cast<Vst3_GetPluginFactoryProc>(
        moduleLoader::symbol(handle, "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
#if !defined(_WIN32)
    // Windows runs the entry and exit (DllMain) as the DLL loads and unloads.
    auto entry =
        reinterpret_cast<Vst3_ModuleEntryProc>(moduleLoader::symbol(handle, "ModuleEntry"));
    auto exitProc =
        reinterpret_cast<Vst3_ModuleExitProc>(moduleLoader::symbol(handle, "ModuleExit"));
    ASSERT_TRUE(entry != nullptr && exitProc != nullptr);
    ASSERT_TRUE(entry(handle));
#endif
    Vst3_IPluginFactory* f = getFactory();
    const Vst3_TUID iid3 = VST3_IID_IPluginFactory3;
    void* obj = nullptr;
    ASSERT_EQ(f->vtbl->queryInterface(f, iid3, &obj), Vst3_kResultOk);
    auto* f3 = static_cast<Vst3_IPluginFactory3*>(obj);

    Vst3_PFactoryInfo info{};
    ASSERT_EQ(f->vtbl->getFactoryInfo(f, &info), Vst3_kResultOk);
    EXPECT_EQ(m["Name"].string, "vd_overdrive_demo");
    const vdtest::Json& fi = m["Factory Info"];
    EXPECT_EQ(fi["Vendor"].string, info.vendor);
    EXPECT_EQ(fi["URL"].string, info.url);
    EXPECT_EQ(fi["E-Mail"].string, info.email);
    EXPECT_EQ(fi["Flags"]["Unicode"].boolean, (info.flags & Vst3_PFactoryInfo_kUnicode) != 0);
    EXPECT_EQ(fi["Flags"]["Classes Discardable"].boolean,
              (info.flags & Vst3_PFactoryInfo_kClassesDiscardable) != 0);
    EXPECT_EQ(fi["Flags"]["Component Non Discardable"].boolean,
              (info.flags & Vst3_PFactoryInfo_kComponentNonDiscardable) != 0);
    EXPECT_TRUE(m.has("Compatibility"));

    const int32_t count = f->vtbl->countClasses(f);
    ASSERT_EQ(m["Classes"].array.size(), static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
    {
        SCOPED_TRACE(k);
        Vst3_PClassInfo one{};
        Vst3_PClassInfo2 two{};
        Vst3_PClassInfoW wide{};
        ASSERT_EQ(f->vtbl->getClassInfo(f, k, &one), Vst3_kResultOk);
        ASSERT_EQ(f3->vtbl->getClassInfo2(f3, k, &two), Vst3_kResultOk);
        ASSERT_EQ(f3->vtbl->getClassInfoUnicode(f3, k, &wide), Vst3_kResultOk);
        const vdtest::Json& c = m["Classes"][static_cast<size_t>(k)];
        EXPECT_EQ(c["CID"].string, hexOf(one.cid));
        EXPECT_EQ(c["Category"].string, one.category);
        EXPECT_EQ(c["Name"].string, one.name);
        EXPECT_EQ(c["Name"].string, ascii(wide.name));
        // An empty class vendor is written as the factory's.
        const std::string classVendor = ascii(wide.vendor);
        EXPECT_EQ(c["Vendor"].string, classVendor.empty() ? info.vendor : classVendor);
        EXPECT_EQ(c["Vendor"].string, "Quintare");
        EXPECT_EQ(c["Version"].string, ascii(wide.version));
        EXPECT_EQ(c["SDKVersion"].string, ascii(wide.sdkVersion));
        EXPECT_EQ(c["Class Flags"].number, static_cast<double>(two.classFlags));
        EXPECT_EQ(c["Cardinality"].number, static_cast<double>(one.cardinality));
        std::string joined;
        for (const vdtest::Json& part : c["Sub Categories"].array)
        {
            joined += (joined.empty() ? "" : "|") + part.string;
        }
        EXPECT_EQ(joined, two.subCategories);
    }
    EXPECT_EQ(m["Version"].string, m["Classes"][0]["Version"].string);
    EXPECT_EQ(m["Classes"][0]["Sub Categories"].array.size(), 2u) << "Fx and Distortion";

    f3->vtbl->release(f3);
#if !defined(_WIN32)
    exitProc();
#endif
    moduleLoader::close(handle);
}

// Where `a` and `b` differ first ("" when they are equal as JSON, keys in the same order): the
// path to the first member or element that differs.
std::string firstDifference(const vdtest::Json& a, const vdtest::Json& b, const std::string& at)
{
    if (a.kind != b.kind)
    {
        return at + ": another kind of value";
    }
    switch (a.kind)
    {
    case vdtest::Json::Kind::null:
        return "";
    case vdtest::Json::Kind::boolean:
        return a.boolean == b.boolean ? "" : at + ": another truth value";
    case vdtest::Json::Kind::number:
        return a.number == b.number ? "" : at + ": another number";
    case vdtest::Json::Kind::string:
        return a.string == b.string ? "" : at + ": \"" + a.string + "\", not \"" + b.string + "\"";
    case vdtest::Json::Kind::array:
        if (a.array.size() != b.array.size())
        {
            return at + ": another number of elements";
        }
        for (size_t i = 0; i < a.array.size(); ++i)
        {
            const std::string d =
                firstDifference(a.array[i], b.array[i], at + "[" + std::to_string(i) + "]");
            if (!d.empty())
            {
                return d;
            }
        }
        return "";
    case vdtest::Json::Kind::object:
        if (a.keys != b.keys)
        {
            return at + ": other keys, or in another order";
        }
        for (size_t i = 0; i < a.keys.size(); ++i)
        {
            const std::string d = firstDifference(a.values[i], b.values[i], at + "." + a.keys[i]);
            if (!d.empty())
            {
                return d;
            }
        }
        return "";
    }
    return at + ": unknown kind";
}

// The bundle's moduleinfo.json is the expected description: every key in its order, every value.
TEST(ModuleInfo, EqualsTheExpectedFile)
{
    vdtest::JsonReader built(slurp(VD_TEST_MODULEINFO));
    vdtest::JsonReader expected(slurp(VD_TEST_MODULEINFO_EXPECTED));
    const vdtest::Json b = built.parse();
    const vdtest::Json e = expected.parse();
    ASSERT_TRUE(built.ok()) << VD_TEST_MODULEINFO;
    ASSERT_TRUE(expected.ok()) << VD_TEST_MODULEINFO_EXPECTED;
    EXPECT_EQ(firstDifference(b, e, "moduleinfo.json"), "");
    // A copy with one value changed is told apart: the comparison can fail.
    vdtest::JsonReader again(slurp(VD_TEST_MODULEINFO_EXPECTED));
    vdtest::Json changed = again.parse();
    changed.values.at(1).string += "x";
    EXPECT_NE(firstDifference(b, changed, "moduleinfo.json"), "");
}

// The class vendor of the description, for the cases a factory can give: an empty class vendor
// takes the factory's, a class's own vendor stays, and with neither the field stays empty.
TEST(ModuleInfo, ClassVendorFallsBackToTheFactoryVendor)
{
    struct Case
    {
        const char* factoryVendor;
        const char* classVendor;
        const char* written;
    };
    const Case cases[] = {
        {"Quintare", "", "Quintare"},
        {"Quintare", "Other Works", "Other Works"},
        {"", "", ""},
        {"", "Other Works", "Other Works"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(std::string(k.factoryVendor) + " / " + k.classVendor);
        vdhost::Module module;
        module.name = "example";
        std::strcpy(module.info.vendor, k.factoryVendor);
        vdhost::ClassEntry one{};
        one.category = "Audio Module Class";
        one.name = "One";
        one.vendor = k.classVendor;
        vdhost::ClassEntry two = one;
        two.name = "Two";
        two.vendor = "Second Vendor";
        module.classes = {one, two};

        vdtest::JsonReader reader(vdhost::moduleInfoJson(module));
        const vdtest::Json m = reader.parse();
        ASSERT_TRUE(reader.ok());
        EXPECT_EQ(m["Factory Info"]["Vendor"].string, k.factoryVendor);
        ASSERT_EQ(m["Classes"].array.size(), 2u);
        EXPECT_EQ(m["Classes"][0]["Vendor"].string, k.written);
        EXPECT_EQ(m["Classes"][1]["Vendor"].string, "Second Vendor");
    }
}

} // namespace
