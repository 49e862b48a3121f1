// The factory presets, vdpreset and vdhost's preset options, run as a user runs them: the
// presets that the build wrote, loaded into the built module; renders through a preset file
// against renders with the same values set; and unsound preset files given to both tools.
// Paths come from CMake (VD_TEST_*).

#include "tools/preset/preset.h"
#include "tools/process.h"
#include "tools/vdhost/host.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace vdtest;
using vdpreset::Fault;

// One factory preset as the build defines it. The three values are plain percentages, so 100 is
// full scale, and file() gives the path where the build put the preset.
struct Factory
{
    std::string name;
    float drive, tone, volume;
    std::string file() const { return std::string(VD_TEST_PRESET_DIR) + "/" + name + ".vstpreset"; }
};

// VD_TEST_FACTORY_PRESETS: "NAME|DRIVE|TONE|VOLUME|NAME|...", the build's list.
std::vector<Factory> factoryPresets()
{
    // Splitting and grouping are separate steps: first one flat list of fields, then groups of
    // four. std::getline yields a last field even without a closing bar.
    std::vector<std::string> fields;
    std::stringstream list(VD_TEST_FACTORY_PRESETS);
    for (std::string f; std::getline(list, f, '|');)
    {
        fields.push_back(f);
    }
    std::vector<Factory> out;
    // Writing i + 3 < size keeps the unsigned arithmetic from wrapping on an empty list, and it
    // drops an incomplete last group: "A|1|2|3|B" has five fields, so i = 0 gives A and i = 4
    // stops the loop. std::stof throws on a field that does not start with a number.
    for (size_t i = 0; i + 3 < fields.size(); i += 4)
    {
        out.push_back({fields[i], std::stof(fields[i + 1]), std::stof(fields[i + 2]),
                       std::stof(fields[i + 3])});
    }
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& path)
{
    const std::string s = slurp(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Copies the component state out of a parsed preset. p.comp is an index into the chunk list, so
// call this only after a parse that returned Fault::none.
std::vector<uint8_t> compOf(const vdpreset::Preset& p)
{
    const vdpreset::Chunk c = p.chunk(p.comp);
    return std::vector<uint8_t>(p.bytes(c), p.bytes(c) + c.size);
}

// Fixture that gives each test its own temporary folder holding a mono input file, and runs the
// real programs on files in it. Since tests share no folder, names such as out.wav can recur from
// test to test.
class Presets : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "vdpreset-test.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, hence the mutable string. A failure here skips the
        // test body, so no test goes on without its folder.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
        in = (dir / "in.wav").string();
        // Half a second at 48000 Hz, which is 24000 samples in one channel. It is kept short
        // because some tests render it many times.
        writeWav(in, 48000, {pluck(48000, 0.5, 110.0, 0.5)});
    }
    void TearDown() override { fs::remove_all(dir); }

    Result run(const char* program, const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        return runProgram(dir, all);
    }
    // Renders the fixture's input to a file in the test folder and returns its first channel. The
    // checks are EXPECT because gtest's ASSERT macros need a void function; an output without
    // channels comes back as an empty vector.
    std::vector<float> render(const std::string& name, const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"render", VD_TEST_BUNDLE, in, (dir / name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = run(VD_TEST_VDHOST, args);
        EXPECT_EQ(r.code, 0) << r.err;
        const Audio a = readWav(dir / name);
        return a.channels.empty() ? std::vector<float>{} : a.channels[0];
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // any program is started to read it.
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir;
    std::string in;
};

// Each factory preset is our class's, names itself, holds the values the build set, and gives
// the module exactly its own state back; vdpreset writes the same bytes again.
TEST_F(Presets, FactoryPresetsRoundTripThroughTheModule)
{
    const std::vector<Factory> presets = factoryPresets();
    // Other tests index this list up to at(4), so fewer than five presets would break them as
    // well.
    ASSERT_GE(presets.size(), 5u);

    vdhost::Module module;
    vdhost::loadModule(VD_TEST_BUNDLE, module);
    const vdhost::ClassEntry& cls = vdhost::findAudioClass(module, "");
    // The preset folder's names are the factory's.
    EXPECT_STREQ(module.info.vendor, VD_TEST_COMPANY);
    EXPECT_EQ(cls.name, VD_TEST_PLUGIN_NAME);

    for (const Factory& f : presets)
    {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> file = bytesOf(f.file());
        vdpreset::Preset p;
        // Passing our class id makes the parse fail for a preset of another class, so Fault::none
        // already proves whose preset it is.
        ASSERT_EQ(vdpreset::parse(file.data(), file.size(), vdpreset::kOurClassId, &p), Fault::none)
            << p.detail;
        // -1 stands for no second Comp chunk; the parsed file must hold its state once.
        EXPECT_EQ(p.secondComp, -1);
        float v[3];
        ASSERT_EQ(vdpreset::readOurState(&p, v), Fault::none) << p.detail;
        // The bit patterns are compared rather than the floats, so a value that differs only in
        // its last bit, or a negative zero in place of zero, is caught.
        EXPECT_EQ(std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(f.drive));
        EXPECT_EQ(std::bit_cast<uint32_t>(v[1]), std::bit_cast<uint32_t>(f.tone));
        EXPECT_EQ(std::bit_cast<uint32_t>(v[2]), std::bit_cast<uint32_t>(f.volume));
        // The expectations in the loop run only when a named Info chunk turns up. Without this
        // flag a preset that has no such chunk would pass unnoticed.
        bool named = false;
        for (int32_t i = 0; i < p.count; ++i)
        {
            const vdpreset::Chunk c = p.chunk(i);
            std::string value;
            // A chunk id is compared as four raw bytes, and the attribute is looked up only in a
            // chunk that passed that test.
            if (std::memcmp(c.id, "Info", 4) == 0 &&
                vdpreset::infoAttribute(p.bytes(c), c.size, "Name", &value))
            {
                EXPECT_EQ(value, f.name);
                ASSERT_TRUE(vdpreset::infoAttribute(p.bytes(c), c.size, "PlugInName", &value));
                EXPECT_EQ(value, cls.name);
                named = true;
            }
        }
        EXPECT_TRUE(named) << "an Info chunk with the preset's name";

        const std::vector<uint8_t> comp = compOf(p);
        {
            // The inner block ends the instance before vdpreset is run. No instance may still
            // exist when unloadModule is called after the loop.
            vdhost::Plugin plugin(module, cls);
            ASSERT_TRUE(plugin.setState(comp));
            EXPECT_EQ(plugin.getState(), comp) << "getState gives the image back bit for bit";
            // In the order Drive, Tone, Volume, which the controller's parameter list must share,
            // since k indexes both. The normalized value is the percentage over 100: a drive of 25
            // must read back as exactly 0.25.
            const float expected[3] = {f.drive, f.tone, f.volume};
            for (size_t k = 0; k < 3; ++k)
            {
                const Vst3_ParamID id = plugin.parameters().at(k).info.id;
                EXPECT_EQ(plugin.currentNormalized(id), static_cast<double>(expected[k]) / 100.0)
                    << "the controller got the state too";
            }
        }

        const std::string again = (dir / "again.vstpreset").string();
        // std::to_string writes six decimals, so 60 is passed as "60.000000". A factory value that
        // needs more decimals could come back as a neighbouring float and fail the byte comparison
        // below.
        const Result r =
            run(VD_TEST_VDPRESET,
                {"write", VD_TEST_BUNDLE, again, "--set", "Drive=" + std::to_string(f.drive),
                 "--set", "Tone=" + std::to_string(f.tone), "--set",
                 "Volume=" + std::to_string(f.volume), "--name", f.name});
        ASSERT_EQ(r.code, 0) << r.err;
        // The whole file is compared, name and chunk order included, so nothing that varies from
        // run to run, such as a time of writing, can go into a preset.
        EXPECT_EQ(bytesOf(again), file);
    }
    vdhost::unloadModule(module);
}

TEST_F(Presets, InfoPrintsClassChunksAndValues)
{
    const Factory f = factoryPresets().at(2);
    const Result r = run(VD_TEST_VDPRESET, {"info", f.file()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first two parts are wrapped in std::string because a braced list in a range-for needs
    // one element type. Comp starts at 48, right after the header: 4 bytes of magic, 4 of version,
    // 32 of class id and 8 of list offset. Its 12 bytes are three 4-byte floats. The casts to int
    // drop any fraction, so the preset used here must hold whole percentages.
    for (const std::string& part :
         {std::string("class      ") + vdpreset::kOurClassId + " (Vardane overdrive example)",
          std::string("  Comp     offset 48, 12 bytes"), "name       " + f.name,
          "Drive      " + std::to_string(static_cast<int>(f.drive)) + " %",
          "Tone       " + std::to_string(static_cast<int>(f.tone)) + " %",
          "Volume     " + std::to_string(static_cast<int>(f.volume)) + " %"})
    {
        // The added newline pins the end of the printed line, so extra text after a value fails
        // the test.
        EXPECT_NE(r.out.find(part + "\n"), std::string::npos) << part << " in\n" << r.out;
    }
}

// A render through a preset file equals the render with its values set, bit for bit; a --set
// after --preset overrides the preset's value, one before it is overridden.
TEST_F(Presets, RenderWithPresetEqualsRenderWithItsValues)
{
    for (const Factory& f : factoryPresets())
    {
        SCOPED_TRACE(f.name);
        const std::string d = "Drive=" + std::to_string(f.drive);
        const std::string t = "Tone=" + std::to_string(f.tone);
        const std::string v = "Volume=" + std::to_string(f.volume);
        const std::vector<float> set = render("set.wav", {"--set", d, "--set", t, "--set", v});
        const std::vector<float> loaded = render("preset.wav", {"--preset", f.file()});
        // Two renders that both came back empty have nothing to tell them apart, so the reference
        // must hold samples before any comparison counts.
        ASSERT_FALSE(set.empty());
        EXPECT_TRUE(sameBits(loaded, set));

        // Only Drive is overridden; Tone and Volume must still come from the preset. The check
        // tells the two orders apart only while 7 is not the preset's own drive.
        const std::vector<float> over =
            render("over.wav", {"--preset", f.file(), "--set", "Drive=7"});
        const std::vector<float> overSet =
            render("over-set.wav", {"--set", "Drive=7", "--set", t, "--set", v});
        EXPECT_TRUE(sameBits(over, overSet)) << "--set after --preset wins";
        // The same two options the other way round: the preset replaces the earlier Drive, so the
        // result must match the plain preset render and not the overridden one.
        const std::vector<float> under =
            render("under.wav", {"--set", "Drive=7", "--preset", f.file()});
        EXPECT_TRUE(sameBits(under, loaded)) << "--preset after --set wins";
    }
}

// --preset-out saves the state after the render as a preset named after its file.
TEST_F(Presets, PresetOutSavesTheState)
{
    const Factory f = factoryPresets().at(3);
    // The preset takes its name from the file name without the extension, here "My sound". The
    // space checks that the name is not cut at a blank.
    const std::string out = (dir / "My sound.vstpreset").string();
    // The returned samples are not needed; render() itself checks the exit code, and the saved
    // preset is what the test looks at.
    render("a.wav",
           {"--set", "Drive=" + std::to_string(f.drive), "--set", "Tone=" + std::to_string(f.tone),
            "--set", "Volume=" + std::to_string(f.volume), "--preset-out", out});
    const std::vector<uint8_t> saved = bytesOf(out);
    const std::vector<uint8_t> factory = bytesOf(f.file());
    vdpreset::Preset a;
    vdpreset::Preset b;
    ASSERT_EQ(vdpreset::parse(saved.data(), saved.size(), vdpreset::kOurClassId, &a), Fault::none)
        << a.detail;
    ASSERT_EQ(vdpreset::parse(factory.data(), factory.size(), vdpreset::kOurClassId, &b),
              Fault::none);
    // Only the state chunks are compared, because the two files carry different names and so
    // cannot match as a whole.
    EXPECT_EQ(compOf(a), compOf(b));
    // The Info chunk is taken by position: Comp is expected at index 0 and Info at index 1.
    // Writing the chunks in another order would make the attribute lookup below fail.
    const vdpreset::Chunk info = a.chunk(1);
    std::string name;
    ASSERT_TRUE(vdpreset::infoAttribute(a.bytes(info), info.size, "Name", &name));
    EXPECT_EQ(name, "My sound");
    EXPECT_TRUE(
        sameBits(render("b.wav", {"--preset", out}), render("c.wav", {"--preset", f.file()})));
}

// Every unsound preset file: one line naming the file and the fault, the fault's exit code,
// from vdpreset info and from vdhost render --preset alike, and no output written.
TEST_F(Presets, UnsoundFilesGiveTheirMessageAndExitCode)
{
    const std::vector<uint8_t> good = bytesOf(factoryPresets().at(2).file());
    vdpreset::Preset p;
    ASSERT_EQ(vdpreset::parse(good.data(), good.size(), vdpreset::kOurClassId, &p), Fault::none);
    const size_t list = p.listOffset;
    // The list starts with a 4-byte tag and a 4-byte count, so the first entry begins 8 bytes in.
    // Within an entry the id takes 4 bytes, the offset 8 bytes from comp + 4, and the size 8 bytes
    // from comp + 12, 20 bytes in all.
    const size_t comp = list + 8; // the Comp entry: id, offset, size
    // Each edit works on a fresh copy of the sound file, so every case has exactly one fault and
    // cases cannot affect each other.
    auto edited = [&](auto edit)
    {
        std::vector<uint8_t> f = good;
        edit(f);
        return f;
    };
    // Writes the low bytes of value in little-endian order, as the format stores its integers:
    // put(f, 4, 2, 4) gives 02 00 00 00 at offset 4. The 64-bit type keeps the shift by 56 for an
    // eighth byte defined, and at() throws if an edit would leave the file.
    auto put = [](std::vector<uint8_t>& f, size_t at, uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
        {
            f.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    const uint32_t nan = 0x7fc00000u;
    struct Case
    {
        const char* file;
        std::vector<uint8_t> bytes;
        int code;
        const char* vdpresetSays; // a part of the line, after "PROGRAM: FILE: "
        // nullptr means that vdhost gives the same message as vdpreset. Only the refused state
        // differs, since there vdpreset reads the values itself while vdhost reports the module's
        // refusal.
        const char* vdhostSays;
        const char* vdpresetPrints = ""; // its description on stdout, "" for none
    };
    // The numbers follow from the layout. 30 bytes are fewer than the 48 of the header; a list at
    // 8 or a chunk at 36 falls inside it. A count of 5 needs 100 bytes of entries where only 2
    // entries, 40 bytes, fit. Casting -1 fills all eight bytes with ones, which reads as a
    // negative offset. Offset 52 is the second float of the state that starts at 48, hence Tone in
    // the message.
    const Case cases[] = {
        {"empty", {}, 10, "empty file: the file is empty", nullptr},
        {"header", std::vector<uint8_t>(good.begin(), good.begin() + 30), 11,
         "truncated header: 30 bytes", nullptr},
        {"magic", edited([](auto& f) { f[0] = 'X'; }), 12,
         "not a VST 3 preset: starts with \"XST3\"", nullptr},
        {"version", edited([&](auto& f) { put(f, 4, 2, 4); }), 13,
         "unknown format version: format version 2", nullptr},
        {"class",
         edited([](auto& f) { std::memcpy(f.data() + 8, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 32); }),
         14, "preset of another plug-in: is for the class FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         nullptr, "class      FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF (another plug-in)\n"},
        {"list0", edited([&](auto& f) { put(f, 40, 0, 8); }), 15,
         "bad chunk list offset: chunk list offset 0", nullptr},
        {"listneg", edited([&](auto& f) { put(f, 40, static_cast<uint64_t>(-1), 8); }), 15,
         "bad chunk list offset: negative", nullptr},
        {"listhead", edited([&](auto& f) { put(f, 40, 8, 8); }), 15, "lies in the header", nullptr},
        {"listend", edited([&](auto& f) { put(f, 40, f.size() + 100, 8); }), 15,
         "runs past the end", nullptr},
        {"tag", edited([&](auto& f) { f[list] = 'l'; }), 16, "no chunk list: \"list\"", nullptr},
        {"countneg", edited([&](auto& f) { put(f, list + 4, 0x80000000u, 4); }), 17,
         "bad chunk count: negative", nullptr},
        {"countbig", edited([&](auto& f) { put(f, list + 4, 5, 4); }), 17, "room for 2", nullptr},
        {"past", edited([&](auto& f) { put(f, comp + 12, 100000, 8); }), 18,
         "chunk out of place: chunk 0 \"Comp\"", nullptr},
        {"inheader", edited([&](auto& f) { put(f, comp + 4, 36, 8); }), 18, "overlaps the header",
         nullptr},
        {"inlist", edited([&](auto& f) { put(f, comp + 4, list, 8); }), 18,
         "overlaps the chunk list", nullptr},
        {"nocomp", edited([&](auto& f) { std::memcpy(f.data() + comp, "Prog", 4); }), 19,
         "no component state", nullptr},
        {"length", edited([&](auto& f) { put(f, comp + 12, 8, 8); }), 20,
         "component state of the wrong length: \"Comp\" chunk of 8 bytes, not 12", nullptr},
        {"nan", edited([&](auto& f) { put(f, 52, nan, 4); }), 21,
         "component state refused: Tone in the \"Comp\" chunk is not a number",
         "component state refused: \"Vardane overdrive example\" refused its \"Comp\" chunk"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / (std::string(c.file) + ".vstpreset")).string();
        writeFile(fs::path(path).filename(), c.bytes);
        // The same output path serves all cases. That works because none of them may create it: a
        // file left by one case would make the following ones fail too.
        const std::string out = (dir / "out.wav").string();
        // The same file goes through both programs, so a fault cannot get one exit code from one
        // tool and another from the other.
        const struct
        {
            const char* program;
            std::vector<std::string> args;
            const char* says;
            const char* prints;
        } runs[] = {
            {"vdpreset", {"info", path}, c.vdpresetSays, c.vdpresetPrints},
            {"vdhost",
             {"render", VD_TEST_BUNDLE, in, out, "--preset", path},
             c.vdhostSays != nullptr ? c.vdhostSays : c.vdpresetSays,
             ""},
        };
        for (const auto& r : runs)
        {
            SCOPED_TRACE(r.program);
            const Result got = run(
                std::string(r.program) == "vdpreset" ? VD_TEST_VDPRESET : VD_TEST_VDHOST, r.args);
            EXPECT_EQ(got.code, c.code) << got.err;
            if (*r.prints == '\0')
            {
                EXPECT_EQ(got.out, "");
            }
            else
            {
                EXPECT_NE(got.out.find(r.prints), std::string::npos) << got.out;
                // For a preset of another class the description stops short of the values, because
                // those bytes are another plug-in's and have no meaning as Drive, Tone and Volume.
                EXPECT_EQ(got.out.find("Drive"), std::string::npos) << "no values: " << got.out;
            }
            const std::string head = std::string(r.program) + ": " + path + ": ";
            // rfind with position 0 can match only at the start, so this is a starts-with test.
            EXPECT_EQ(got.err.rfind(head, 0), 0u) << got.err;
            EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
            // The first newline must also be the last character. For empty text both sides would
            // be the same huge value and the check would hold, so it relies on the prefix check
            // above to rule that out.
            EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << "one line: " << got.err;
            EXPECT_FALSE(fs::exists(out)) << "nothing rendered";
        }
    }

    // A missing file is not a preset fault and has the general exit code 3, outside the range from
    // 10 up that the faults use.
    const Result missing = run(VD_TEST_VDPRESET, {"info", (dir / "absent.vstpreset").string()});
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.err.find("no such preset file"), std::string::npos) << missing.err;
    // --preset and --state-in both supply the whole state, so giving both is refused as a bad
    // command line with code 2.
    const Result both = run(VD_TEST_VDHOST, {"render", VD_TEST_BUNDLE, in, (dir / "o.wav").string(),
                                             "--preset", factoryPresets().at(0).file(),
                                             "--state-in", factoryPresets().at(0).file()});
    EXPECT_EQ(both.code, 2) << both.err;
}

// Two Comp chunks: both tools use the first, say so in one line, do their work, and end with
// their own code.
TEST_F(Presets, SecondCompIsReportedAndTheFirstUsed)
{
    // The two presets must differ, above all in drive, or the output could not show which of the
    // two chunks was used.
    const Factory first = factoryPresets().at(1);
    const Factory second = factoryPresets().at(4);
    vdpreset::Preset a;
    vdpreset::Preset b;
    const std::vector<uint8_t> fa = bytesOf(first.file());
    const std::vector<uint8_t> fb = bytesOf(second.file());
    ASSERT_EQ(vdpreset::parse(fa.data(), fa.size(), vdpreset::kOurClassId, &a), Fault::none);
    ASSERT_EQ(vdpreset::parse(fb.data(), fb.size(), vdpreset::kOurClassId, &b), Fault::none);
    // The chunk descriptions below hold plain pointers into these vectors, so both must stay alive
    // and unchanged until write() has returned.
    const std::vector<uint8_t> ca = compOf(a);
    const std::vector<uint8_t> cb = compOf(b);
    const vdpreset::ChunkData chunks[] = {{{'C', 'o', 'm', 'p'}, ca.data(), ca.size()},
                                          {{'C', 'o', 'm', 'p'}, cb.data(), cb.size()}};
    writeFile("two.vstpreset", vdpreset::write(vdpreset::kOurClassId, chunks, 2));
    const std::string path = (dir / "two.vstpreset").string();

    const Result info = run(VD_TEST_VDPRESET, {"info", path});
    // Unlike the other preset faults, this one does not stop the work: the description is printed
    // in full and the code is reported at the end.
    EXPECT_EQ(info.code, 22);
    EXPECT_NE(info.out.find("Drive      " + std::to_string(static_cast<int>(first.drive)) + " %\n"),
              std::string::npos)
        << info.out;
    EXPECT_EQ(info.err, "vdpreset: " + path +
                            ": two component states: \"Comp\" chunks 0 and 1; the first is used\n");

    const std::string out = (dir / "two.wav").string();
    const Result r = run(VD_TEST_VDHOST, {"render", VD_TEST_BUNDLE, in, out, "--preset", path});
    EXPECT_EQ(r.code, 22);
    EXPECT_EQ(r.err, "vdhost: " + path +
                         ": two component states: \"Comp\" chunks 0 and 1; the first is used\n");
    ASSERT_TRUE(fs::exists(out));
    // The render must equal one made from the first preset's own file, which proves that the
    // second chunk had no effect on the sound.
    EXPECT_TRUE(
        sameBits(readWav(out).channels.at(0), render("first.wav", {"--preset", first.file()})));
}

// Each value lands in its own place of the state whatever the order of the --set options and
// however the parameter is named: the same file as the factory preset of those values.
TEST_F(Presets, WriteTakesTheValuesInAnyOrder)
{
    const Factory f = factoryPresets().at(1);
    const std::string out = (dir / "any.vstpreset").string();
    // The options come in the reverse of the state's order, each spelled differently: Volume by
    // its id in hex, Tone in lower case and Drive normalized. A drive of 25 becomes "0.250000n",
    // and it must return to exactly 25 for the files to match.
    const Result r =
        run(VD_TEST_VDPRESET,
            {"write", VD_TEST_BUNDLE, out, "--set", "0x06dc463a=" + std::to_string(f.volume),
             "--set", "tone=" + std::to_string(f.tone), "--set",
             "Drive=" + std::to_string(f.drive / 100.0f) + "n", "--name=" + f.name});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(bytesOf(out), bytesOf(f.file()));
}

// The help lists every exit code, each preset fault's among them, and names each command's
// options; a malformed command line is one line and exit code 2.
TEST_F(Presets, VdpresetHelpAndCommandLine)
{
    const Result help = run(VD_TEST_VDPRESET, {"help"});
    ASSERT_EQ(help.code, 0) << help.err;
    EXPECT_NE(help.out.find("Exit codes: 0 done, 1 other failure, 2 bad arguments"),
              std::string::npos)
        << help.out;
    // Walks the fault codes as consecutive integers, so the enumerators must stay without gaps. A
    // fault added after duplicateComp is covered only once the upper bound is moved to it.
    for (int code = static_cast<int>(Fault::empty); code <= static_cast<int>(Fault::duplicateComp);
         ++code)
    {
        EXPECT_NE(help.out.find("  " + std::to_string(code) + " "), std::string::npos)
            << code << " in\n"
            << help.out;
    }
    const Result write = run(VD_TEST_VDPRESET, {"write", "--help"});
    ASSERT_EQ(write.code, 0) << write.err;
    for (const char* name :
         {"Usage: vdpreset write", "BUNDLE", "OUT", "--set NAME=VALUE", "--name TEXT", "--class"})
    {
        EXPECT_NE(write.out.find(name), std::string::npos) << name << " in\n" << write.out;
    }

    struct Case
    {
        std::vector<std::string> args;
        const char* message; // a part of the one line
    };
    // The files named for info need not exist: the command line is refused before any file is
    // opened, so the code is 2 and not the 3 of a missing file.
    const Case cases[] = {
        {{"write", VD_TEST_BUNDLE}, "OUT is required"},
        {{"write", VD_TEST_BUNDLE, (dir / "x.vstpreset").string(), "--frob"},
         "not expected: --frob"},
        {{"info"}, "FILE is required"},
        {{"info", "a.vstpreset", "b.vstpreset"}, "not expected: b.vstpreset"},
        {{"rewrite"}, "unknown command \"rewrite\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        const Result r = run(VD_TEST_VDPRESET, c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err.rfind("vdpreset: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The --frob case names a valid bundle and output and is wrong only in its option, so this
    // shows that the refusal came before anything was written.
    EXPECT_FALSE(fs::exists(dir / "x.vstpreset"));
}

} // namespace
