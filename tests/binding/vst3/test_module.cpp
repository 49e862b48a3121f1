// Module entry and exit, GetPluginFactory and the factory, through the built module's exports.
#include "host_module.h"

#include <climits>

namespace
{

// Reads up to the first zero unit or to the end of the field, whichever comes first, so a field
// without a terminator yields all its units and no read goes past it.
std::u16string utf16(const Vst3_char16* text, size_t units)
{
    size_t n = 0;
    while (n < units && text[n] != 0)
    {
        ++n;
    }
    return std::u16string(text, n);
}

// The whole field: the text followed only by zero units.
bool zeroFilledBehind(const Vst3_char16* text, size_t units)
{
    size_t n = 0;
    // With no zero unit in the field, n reaches units and the answer is true. The text comparison
    // beside each use is what tells such a field from a properly ended one.
    while (n < units && text[n] != 0)
    {
        ++n;
    }
    for (; n < units; ++n)
    {
        if (text[n] != 0)
        {
            return false;
        }
    }
    return true;
}

// A text field written as a terminated string: the bytes behind the terminator keep the fill.
void expectText(const char* field, size_t size, const char* text, unsigned char fill)
{
    const size_t n = std::strlen(text);
    // The text and its terminator must fit before field[n] is read. A failed ASSERT here leaves
    // only this helper; the calling test goes on.
    ASSERT_LE(n + 1, size);
    EXPECT_EQ(std::string(field, n), text);
    EXPECT_EQ(field[n], '\0');
    // Starts one past the terminator. For an empty text only byte 0 may have changed, and every
    // byte from 1 on must still hold the fill, so a writer that pads with zeros fails.
    for (size_t i = n + 1; i < size; ++i)
    {
        ASSERT_EQ(static_cast<unsigned char>(field[i]), fill) << "byte " << i << " of " << text;
    }
}

bool sameId(const char* a, const Vst3_TUID b)
{
    // The size comes from the type because an array parameter is really a pointer, and sizeof b
    // would give the pointer's size. memcmp is used since an id is raw bytes and may contain
    // zeros.
    return std::memcmp(a, b, sizeof(Vst3_TUID)) == 0;
}

// The factory of the module shared by the tests. Each caller asserts that the pointer is not null
// before going through its table.
Vst3_IPluginFactory3* factory()
{
    return sharedModule().factory3();
}

} // namespace

TEST(Module, LoadsAndExportsTheEntryPoints)
{
    hostModule& m = sharedModule();
    // Stops the test here if loading failed, since the lookups below have nothing to search
    // without a module.
    ASSERT_TRUE(m.loaded()) << m.error();
#if defined(_WIN32)
    // The loader calls DllMain for entry and exit; TCharToD stays internal.
    EXPECT_NE(m.symbol<void*>("DllMain"), nullptr);
    EXPECT_EQ(m.moduleEntry, nullptr);
    EXPECT_EQ(m.moduleExit, nullptr);
    EXPECT_EQ(m.symbol<void*>("TCharToD"), nullptr);
#else
    // On these platforms the host calls entry and exit itself, so both must be found by name.
    EXPECT_NE(m.moduleEntry, nullptr);
    EXPECT_NE(m.moduleExit, nullptr);
#endif
    EXPECT_NE(m.getPluginFactory, nullptr);
    // C symbols of the module that only a test build exports.
    EXPECT_EQ(m.symbol<void*>("getBindirCb"), nullptr);
    EXPECT_EQ(m.symbol<void*>("getDatadirCb"), nullptr);
}

#if !defined(_WIN32) // Windows counts DllMain's attach and detach: tests/windows
// The count of entries, on a private copy of the module (a fresh count): the first entry works
// out the paths, later ones only count; the exit that brings the count to zero answers false.
TEST(Module, EntriesAndExitsAreCounted)
{
    // Declared ahead of m, so it is destroyed after it: the directory object outlives the module
    // loaded from it.
    tempDir dir;
    // The path needs this depth because entry cuts it at the last separator twice: first to
    // Contents/arch, then to Contents, to which Resources is added.
    const auto path = copyModule(VD_MODULE_PATH, dir.path / "x.vst3/Contents/arch/m.so");
    hostModule m(path.string());
    ASSERT_TRUE(m.loaded()) << m.error();

    struct Step
    {
        bool entry; // else exit
        bool expected;
        const char* what;
    };
    // One running sequence, not separate cases, so rows cannot be reordered. The count after each
    // row is 0, 1, 2, 1, 0, 0, 1, 0. An entry answers true, an exit only while the count stays
    // above zero, and an exit at zero must not take it below, or the later entry would not be a
    // first one.
    const Step steps[] = {
        {false, false, "an exit without an entry changes nothing"},
        {true, true, "first entry"},
        {true, true, "second entry only counts"},
        {false, true, "first exit: an entry remains"},
        {false, false, "last exit frees the paths and answers false"},
        {false, false, "a further exit still answers false"},
        {true, true, "entry after the last exit works the paths out again"},
        {false, false, "and its exit is the last again"},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        // Entry is given a null handle and must succeed all the same.
        EXPECT_EQ(s.entry ? m.moduleEntry(nullptr) : m.moduleExit(), s.expected);
    }
}
#endif

TEST(Module, GetPluginFactoryNeedsNoEntryAndAddsNoReference)
{
    tempDir dir;
    // A private copy, so that no entry made by another test on the shared module can be what makes
    // the factory usable here.
    const auto path = copyModule(VD_MODULE_PATH, dir.path / "y.vst3/Contents/arch/m.so");
    hostModule m(path.string());
    ASSERT_TRUE(m.loaded()) << m.error();
    Vst3_IPluginFactory* a = m.getPluginFactory();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m.getPluginFactory(), a) << "every call returns the same object";
    EXPECT_EQ(a->vtbl->countClasses(a), 2) << "usable before ModuleEntry";
    // The answers are constant, not a count: a counting object would give 2, 1 and 0 for these
    // three calls. The factory must still be there afterwards, which the last line checks.
    EXPECT_EQ(a->vtbl->addRef(a), 1u);
    EXPECT_EQ(a->vtbl->release(a), 1u);
    EXPECT_EQ(a->vtbl->release(a), 1u) << "static: releasing never destroys it";
    EXPECT_EQ(m.getPluginFactory(), a);
}

TEST(Factory, QueryInterfaceAnswersTheFactoryInterfacesOnly)
{
    Vst3_IPluginFactory* f = sharedModule().getPluginFactory();
    struct Case
    {
        const char* iid;
        bool offered;
        const char* what;
    };
    const Case cases[] = {
        {hostIds::unknown, true, "FUnknown"},
        {hostIds::factory, true, "IPluginFactory"},
        {hostIds::factory2, true, "IPluginFactory2"},
        {hostIds::factory3, true, "IPluginFactory3"},
        {hostIds::component, false, "IComponent"},
        {hostIds::pluginBase, false, "IPluginBase"},
        {hostIds::editController, false, "IEditController"},
        {hostIds::processorClass, false, "a class id is no interface id"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting from a non-null pointer shows that a refusal writes null. createInstance
        // differs: for a known class it leaves the pointer as it was.
        void* obj = &obj; // anything but null
        const Vst3_tresult r = f->vtbl->queryInterface(f, c.iid, &obj);
        EXPECT_EQ(r, c.offered ? Vst3_kResultOk : Vst3_kNoInterface);
        // All four offered ids give back the same pointer, since each later factory interface
        // begins with the functions of the one before it.
        EXPECT_EQ(obj, c.offered ? static_cast<void*>(f) : nullptr);
    }
    // The id is one the factory offers, so the refusal can come only from the missing out-pointer.
    EXPECT_EQ(f->vtbl->queryInterface(f, hostIds::factory, nullptr), Vst3_kInvalidArgument);
}

TEST(Factory, FactoryInfo)
{
    Vst3_IPluginFactory3* f = factory();
    ASSERT_NE(f, nullptr);
    Vst3_PFactoryInfo info;
    // The fill lets expectText see which bytes were written: 0xAB must survive behind each
    // terminator.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(f->vtbl->getFactoryInfo(f, &info), Vst3_kResultOk);
    expectText(info.vendor, sizeof info.vendor, "Quintare", 0xAB);
    expectText(info.url, sizeof info.url, "https://quintare.example", 0xAB);
    expectText(info.email, sizeof info.email, "mailto:info@quintare.example", 0xAB);
    EXPECT_EQ(info.flags, 16) << "kUnicode";
    EXPECT_EQ(f->vtbl->getFactoryInfo(f, nullptr), Vst3_kInvalidArgument);
    EXPECT_EQ(f->vtbl->countClasses(f), 2);
    // The host context is declined with an error code, not silently accepted.
    EXPECT_EQ(f->vtbl->setHostContext(f, nullptr), Vst3_kNotImplemented);
}

// The two classes as all three information calls describe them.
TEST(Factory, ClassInfoOfBothClasses)
{
    Vst3_IPluginFactory3* f = factory();
    ASSERT_NE(f, nullptr);
    struct Case
    {
        const char* cid;
        const char* category;
        const char* name;
        const char16_t* nameW;
        uint32_t classFlags;
        const char* subCategories;
    };
    // The order is part of the test: the position in this table is the index passed to the
    // factory, so the processor must be class 0 and the controller class 1.
    const Case cases[] = {
        {hostIds::processorClass, "Audio Module Class", "Vardane overdrive example",
         u"Vardane overdrive example", 1u, "Fx|Distortion"},
        {hostIds::controllerClass, "Component Controller Class",
         "Vardane overdrive example Controller", u"Vardane overdrive example Controller", 0u, ""},
    };
    for (int32_t index = 0; index < 2; ++index)
    {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);

        Vst3_PClassInfo a;
        // Each of the three records is filled afresh, so every call has to write its own fields
        // and none can pass on leftovers.
        std::memset(&a, 0xCD, sizeof a);
        ASSERT_EQ(f->vtbl->getClassInfo(f, index, &a), Vst3_kResultOk);
        EXPECT_TRUE(sameId(a.cid, c.cid));
        // The interface's value for a class that may be instantiated any number of times.
        EXPECT_EQ(a.cardinality, 0x7FFFFFFF);
        expectText(a.category, sizeof a.category, c.category, 0xCD);
        expectText(a.name, sizeof a.name, c.name, 0xCD);

        Vst3_PClassInfo2 b;
        std::memset(&b, 0xCD, sizeof b);
        ASSERT_EQ(f->vtbl->getClassInfo2(f, index, &b), Vst3_kResultOk);
        EXPECT_TRUE(sameId(b.cid, c.cid));
        EXPECT_EQ(b.cardinality, 0x7FFFFFFF);
        expectText(b.category, sizeof b.category, c.category, 0xCD);
        expectText(b.name, sizeof b.name, c.name, 0xCD);
        // Flag 1 marks a processor that may run apart from its controller; the controller class
        // has no flags set.
        EXPECT_EQ(b.classFlags, c.classFlags);
        expectText(b.subCategories, sizeof b.subCategories, c.subCategories, 0xCD);
        // Both classes leave the vendor empty; the name is given by getFactoryInfo.
        expectText(b.vendor, sizeof b.vendor, "", 0xCD);
        expectText(b.version, sizeof b.version, "1.3.0.1", 0xCD);
        expectText(b.sdkVersion, sizeof b.sdkVersion, "VST VST 3.7.12 | Sorel", 0xCD);

        Vst3_PClassInfoW w;
        std::memset(&w, 0xCD, sizeof w);
        ASSERT_EQ(f->vtbl->getClassInfoUnicode(f, index, &w), Vst3_kResultOk);
        EXPECT_TRUE(sameId(w.cid, c.cid));
        EXPECT_EQ(w.cardinality, 0x7FFFFFFF);
        expectText(w.category, sizeof w.category, c.category, 0xCD);
        // The UTF-16 fields follow another rule than the byte fields above: the units behind the
        // text are zeroed and do not keep the fill, hence the separate check after each
        // comparison.
        EXPECT_EQ(utf16(w.name, 64), c.nameW);
        EXPECT_TRUE(zeroFilledBehind(w.name, 64)) << "the whole 64-unit array";
        EXPECT_EQ(w.classFlags, c.classFlags);
        expectText(w.subCategories, sizeof w.subCategories, c.subCategories, 0xCD);
        // Only the first unit is looked at, enough to show that the text is empty.
        EXPECT_EQ(w.vendor[0], 0);
        EXPECT_EQ(utf16(w.version, 64), u"1.3.0.1");
        EXPECT_TRUE(zeroFilledBehind(w.version, 64));
        EXPECT_EQ(utf16(w.sdkVersion, 64), u"VST 3.7.12") << "differs from the UTF-8 one";
        EXPECT_TRUE(zeroFilledBehind(w.sdkVersion, 64));
    }
    // A host creates by class id, so two classes with one id could not be told apart.
    EXPECT_FALSE(sameId(cases[0].cid, cases[1].cid));
}

TEST(Factory, ClassInfoRefusesOtherIndicesAndWritesNothing)
{
    Vst3_IPluginFactory3* f = factory();
    ASSERT_NE(f, nullptr);
    // 2 is the first index past the end and -1 the last before the start. The two extremes would
    // expose a check on one side only, or arithmetic on the index that overflows.
    for (Vst3_int32 index : {2, 3, -1, INT32_MIN, INT32_MAX})
    {
        SCOPED_TRACE(index);
        Vst3_PClassInfo a;
        Vst3_PClassInfo2 b;
        Vst3_PClassInfoW w;
        std::memset(&a, 0x5A, sizeof a);
        std::memset(&b, 0x5A, sizeof b);
        std::memset(&w, 0x5A, sizeof w);
        // Snapshots of the filled records. Comparing whole records afterwards catches even one
        // byte written before the index was refused.
        const Vst3_PClassInfo a0 = a;
        const Vst3_PClassInfo2 b0 = b;
        const Vst3_PClassInfoW w0 = w;
        EXPECT_EQ(f->vtbl->getClassInfo(f, index, &a), Vst3_kInvalidArgument);
        EXPECT_EQ(f->vtbl->getClassInfo2(f, index, &b), Vst3_kInvalidArgument);
        EXPECT_EQ(f->vtbl->getClassInfoUnicode(f, index, &w), Vst3_kInvalidArgument);
        EXPECT_EQ(std::memcmp(&a, &a0, sizeof a), 0);
        EXPECT_EQ(std::memcmp(&b, &b0, sizeof b), 0);
        EXPECT_EQ(std::memcmp(&w, &w0, sizeof w), 0);
    }
    // Index 0 is valid, so here the null record alone is the reason for refusal.
    EXPECT_EQ(f->vtbl->getClassInfo(f, 0, nullptr), Vst3_kInvalidArgument);
    EXPECT_EQ(f->vtbl->getClassInfo2(f, 0, nullptr), Vst3_kInvalidArgument);
    EXPECT_EQ(f->vtbl->getClassInfoUnicode(f, 0, nullptr), Vst3_kInvalidArgument);
}

// Which interface pointer createInstance hands out for the processor class, and the refusals
// for both classes and for foreign class ids.
TEST(Factory, CreateInstance)
{
    Vst3_IPluginFactory3* f = factory();
    ASSERT_NE(f, nullptr);
    // The first three values double as positions in the expected array further down, so their
    // order must stay component, audio, context. The last two tell apart what a refusal does to
    // the out-pointer.
    enum Want
    {
        kComponent,
        kAudio,
        kContext,
        kUntouched, // kNoInterface, out-pointer as it was
        kNull,      // kNoInterface, out-pointer null
    };
    struct Case
    {
        const char* cid;
        const char* iid;
        Want want;
        const char* what;
    };
    static constexpr Vst3_TUID kForeign = VST3_UID(0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321);
    // Two kinds of refusal share one result code. A known class asked for an interface it does not
    // give, or for none, leaves the out-pointer alone; an unknown or null class id clears it.
    const Case cases[] = {
        {hostIds::processorClass, hostIds::unknown, kComponent, "processor, FUnknown"},
        {hostIds::processorClass, hostIds::pluginBase, kComponent, "processor, IPluginBase"},
        {hostIds::processorClass, hostIds::component, kComponent, "processor, IComponent"},
        {hostIds::processorClass, hostIds::audioProcessor, kAudio, "processor, IAudioProcessor"},
        {hostIds::processorClass, hostIds::contextRequirements, kContext,
         "processor, IProcessContextRequirements"},
        {hostIds::processorClass, hostIds::editController, kUntouched,
         "processor, IEditController"},
        {hostIds::processorClass, nullptr, kUntouched, "processor, no interface id"},
        {hostIds::controllerClass, hostIds::midiMapping, kUntouched, "controller, IMidiMapping"},
        {hostIds::controllerClass, hostIds::component, kUntouched, "controller, IComponent"},
        {hostIds::controllerClass, nullptr, kUntouched, "controller, no interface id"},
        {kForeign, hostIds::component, kNull, "a class that is not ours"},
        {hostIds::component, hostIds::component, kNull, "an interface id as class id"},
        {nullptr, hostIds::component, kNull, "no class id"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The address of a local is neither null nor a possible instance, so an untouched pointer
        // can be told from a cleared one and from a real result.
        int sentinel = 0;
        void* obj = &sentinel;
        const Vst3_tresult r = f->vtbl->createInstance(f, c.cid, c.iid, &obj);
        if (c.want == kUntouched || c.want == kNull)
        {
            EXPECT_EQ(r, Vst3_kNoInterface);
            EXPECT_EQ(obj, c.want == kNull ? nullptr : static_cast<void*>(&sentinel));
            continue;
        }
        ASSERT_EQ(r, Vst3_kResultOk);
        ASSERT_NE(obj, nullptr);
        // The record's three interface pointers, reached from the one handed out.
        auto* unknown = static_cast<Vst3_FUnknown*>(obj);
        void* comp = nullptr;
        void* audio = nullptr;
        void* context = nullptr;
        // Each query must work from any of the three interfaces, and each success adds one
        // reference that has to be given back below.
        ASSERT_EQ(unknown->vtbl->queryInterface(unknown, hostIds::component, &comp),
                  Vst3_kResultOk);
        ASSERT_EQ(unknown->vtbl->queryInterface(unknown, hostIds::audioProcessor, &audio),
                  Vst3_kResultOk);
        ASSERT_EQ(unknown->vtbl->queryInterface(unknown, hostIds::contextRequirements, &context),
                  Vst3_kResultOk);
        const void* expected[] = {comp, audio, context};
        // For kAudio, which is 1, the pointer handed out must equal the one the audio query
        // returned.
        EXPECT_EQ(obj, expected[c.want]);
        // One count of 1 for the host, plus the three queries, shared by all interfaces.
        EXPECT_EQ(unknown->vtbl->release(unknown), 3u);
        auto* a = static_cast<Vst3_IAudioProcessor*>(audio);
        auto* x = static_cast<Vst3_IProcessContextRequirements*>(context);
        auto* k = static_cast<Vst3_IComponent*>(comp);
        EXPECT_EQ(a->vtbl->release(a), 2u);
        EXPECT_EQ(x->vtbl->release(x), 1u);
        // This has to be the last use: all four pointers refer to the same record, which is gone
        // afterwards.
        EXPECT_EQ(k->vtbl->release(k), 0u) << "the release that reaches zero frees the record";
    }
    void* obj = nullptr;
    // Both ids are good, so only the missing out-pointer can cause the refusal.
    EXPECT_EQ(f->vtbl->createInstance(f, hostIds::processorClass, hostIds::component, nullptr),
              Vst3_kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
}

TEST(Factory, InstancesAreIndependent)
{
    // Both instances are alive together, so the different addresses checked below cannot be one
    // block used twice.
    hostProcessor a;
    hostProcessor b;
    ASSERT_NE(a.component, nullptr);
    ASSERT_NE(b.component, nullptr);
    EXPECT_NE(a.component, b.component);
    ASSERT_EQ(a.initialize(), Vst3_kResultOk);
    ASSERT_EQ(b.initialize(), Vst3_kResultOk);
    // Only a is loaded. b must still save the start values 0, 50 and 100, which it would not if
    // the parameters were held in storage common to all instances.
    hostStream image(stateImage(10.0f, 20.0f, 30.0f));
    ASSERT_EQ(a.load(image), Vst3_kResultOk);
    EXPECT_EQ(a.saved(), (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(b.saved(), (std::array<float, 3>{0.0f, 50.0f, 100.0f}));
}
