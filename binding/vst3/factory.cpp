/*
 * Answers a host's questions about the two classes of this module and creates instances of them,
 * through one static factory object whose table is filled with the functions below. A host
 * normally counts the classes, reads their records by index in one of three formats, then passes
 * the class id from such a record back to create an object. The descriptions come from one
 * constant table, so the three formats agree on ids, categories and flags. Creation branches on
 * the class id: the processor record is allocated here, the controller is left to
 * controllerCreateInstance. The factory keeps no mutable state, and its own reference counting has
 * no effect.
 */
#include "binding/vst3/factory.h"

#include "binding/vst3/controller.h"
#include "binding/vst3/processor.h"

#include <cstdlib>
#include <cstring>

// These constants are visible to other files because factory.h declares them extern first; a
// namespace-scope const is otherwise local to its file in C++.
const Vst3_TUID dataPluginCID = VD_PLUGIN_CID;
const Vst3_TUID dataControllerCID = VD_CONTROLLER_CID;

// The array is longer than its text and C++ zero-fills the rest, so factoryGetClassInfoUnicode can
// copy a whole field at once and still deliver a terminated string.
const Vst3_char16 dataProductNameW[DATA_TEXT_UNITS] = u"Vardane overdrive example";
const Vst3_char16 dataVST3ControllerNameW[DATA_TEXT_UNITS] =
    u"Vardane overdrive example Controller";
const Vst3_char16 dataProductVersionW[DATA_TEXT_UNITS] = u"1.3.0.1";
const Vst3_char16 dataVST3SDKVersionW[DATA_TEXT_UNITS] = u"VST 3.7.12";

namespace
{

constexpr Vst3_TUID kIidFUnknown = VST3_IID_FUnknown;
constexpr Vst3_TUID kIidIPluginBase = VST3_IID_IPluginBase;
constexpr Vst3_TUID kIidIPluginFactory = VST3_IID_IPluginFactory;
constexpr Vst3_TUID kIidIPluginFactory2 = VST3_IID_IPluginFactory2;
constexpr Vst3_TUID kIidIPluginFactory3 = VST3_IID_IPluginFactory3;
constexpr Vst3_TUID kIidIComponent = VST3_IID_IComponent;
constexpr Vst3_TUID kIidIAudioProcessor = VST3_IID_IAudioProcessor;
constexpr Vst3_TUID kIidIProcessContextRequirements = VST3_IID_IProcessContextRequirements;

constexpr const char* kVendor = "Quintare";
constexpr const char* kUrl = "https://quintare.example";
constexpr const char* kEmail = "mailto:info@quintare.example";
constexpr const char* kVersion = "1.3.0.1";
constexpr const char* kSdkVersion = "VST VST 3.7.12 | Sorel";

// One class as getClassInfo, getClassInfo2 and getClassInfoUnicode describe it.
struct classData
{
    const char* cid;
    const char* category;
    const char* name;
    const Vst3_char16* nameW;
    Vst3_uint32 classFlags;
    const char* subCategories;
};

// The position in this table is the index that hosts pass: 0 is the processor, 1 the controller. A
// new row is counted automatically, but factoryCreateInstance needs a matching branch, or the
// class is listed and cannot be created.
const classData kClasses[] = {
    {dataPluginCID, "Audio Module Class", "Vardane overdrive example", dataProductNameW,
     Vst3_kDistributable, "Fx|Distortion"},
    {dataControllerCID, "Component Controller Class", "Vardane overdrive example Controller",
     dataVST3ControllerNameW, 0u, ""},
};
constexpr Vst3_int32 kClassCount = static_cast<Vst3_int32>(sizeof kClasses / sizeof kClasses[0]);

// Compares all 16 bytes with memcmp, not as strings, because an id may contain zero bytes. A null
// first argument matches nothing, which lets callers pass a host's pointer unchecked; the second
// must be a real id.
bool sameId(const char* a, const Vst3_TUID b)
{
    return a != nullptr && std::memcmp(a, b, sizeof(Vst3_TUID)) == 0;
}

// Writes the text and its terminator; the bytes behind it stay as the caller had them. Every
// text here fits its field (checked below).
void copyText(char* field, const char* text)
{
    std::memcpy(field, text, std::strlen(text) + 1);
}

constexpr size_t textSize(const char* text)
{
    size_t n = 0;
    while (text[n] != '\0')
    {
        ++n;
    }
    return n + 1;
}
// The longer of the two class names, 36 characters and a terminator, so the shorter one fits as
// well. The literals are repeated here by hand: change a text above and its check must change with
// it.
static_assert(textSize("Vardane overdrive example Controller") <= Vst3_PClassInfo_kNameSize);
static_assert(textSize("Component Controller Class") <= Vst3_PClassInfo_kCategorySize);
static_assert(textSize("https://quintare.example") <= Vst3_PFactoryInfo_kURLSize);
static_assert(textSize("mailto:info@quintare.example") <= Vst3_PFactoryInfo_kEmailSize);
static_assert(textSize("VST VST 3.7.12 | Sorel") <= Vst3_PClassInfo2_kVersionSize);

// Null for an index outside the table, such as -1 or 2. The getters turn that into
// kInvalidArgument before they write anything to the host's record.
const classData* classAt(Vst3_int32 index)
{
    return index >= 0 && index < kClassCount ? &kClasses[index] : nullptr;
}

// One pointer serves all four ids because each factory interface extends the one before it, so a
// single table starts with the methods of them all. A null or unknown iid clears *obj.
Vst3_tresult VST3_API factoryQueryInterface(Vst3_IPluginFactory3* self,
                                            const Vst3_TUID iid,
                                            void** obj)
{
    if (obj == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    if (sameId(iid, kIidFUnknown) || sameId(iid, kIidIPluginFactory) ||
        sameId(iid, kIidIPluginFactory2) || sameId(iid, kIidIPluginFactory3))
    {
        *obj = self;
        return Vst3_kResultOk;
    }
    *obj = nullptr;
    return Vst3_kNoInterface;
}

// The factory is static: counting does nothing.
Vst3_uint32 VST3_API factoryAddRef(Vst3_IPluginFactory3* self)
{
    (void)self;
    return 1;
}

// The result never reaches 0, and the factory remains usable however often a host releases it.
Vst3_uint32 VST3_API factoryRelease(Vst3_IPluginFactory3* self)
{
    (void)self;
    return 1;
}

Vst3_tresult VST3_API factoryGetFactoryInfo(Vst3_IPluginFactory3* self, Vst3_PFactoryInfo* info)
{
    (void)self;
    if (info == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    copyText(info->vendor, kVendor);
    copyText(info->url, kUrl);
    copyText(info->email, kEmail);
    // Tells the host that class information is also available in UTF-16, through
    // factoryGetClassInfoUnicode.
    info->flags = Vst3_PFactoryInfo_kUnicode;
    return Vst3_kResultOk;
}

Vst3_int32 VST3_API factoryCountClasses(Vst3_IPluginFactory3* self)
{
    (void)self;
    return kClassCount;
}

Vst3_tresult VST3_API factoryGetClassInfo(Vst3_IPluginFactory3* self,
                                          Vst3_int32 index,
                                          Vst3_PClassInfo* info)
{
    (void)self;
    const classData* c = classAt(index);
    if (c == nullptr || info == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    // The id is 16 raw bytes without a terminator, so copyText would stop at a zero byte inside
    // it.
    std::memcpy(info->cid, c->cid, sizeof(Vst3_TUID));
    info->cardinality = Vst3_PClassInfo_kManyInstances;
    copyText(info->category, c->category);
    copyText(info->name, c->name);
    return Vst3_kResultOk;
}

// Creates the processor record, cleared: its table pointers, a count of 1 owned by the
// caller, no context. initialize sets the rest.
Vst3_tresult createProcessor(const char* iid, void** obj)
{
    size_t offset = 0;
    if (sameId(iid, kIidFUnknown) || sameId(iid, kIidIPluginBase) || sameId(iid, kIidIComponent))
    {
        // IComponent extends IPluginBase, which extends FUnknown, so its table answers for all
        // three.
        offset = offsetof(pluginInstance, vtblIComponent);
    }
    else if (sameId(iid, kIidIAudioProcessor))
    {
        offset = offsetof(pluginInstance, vtblIAudioProcessor);
    }
    else if (sameId(iid, kIidIProcessContextRequirements))
    {
        offset = offsetof(pluginInstance, vtblIProcessContextRequirements);
    }
    else
    {
        return Vst3_kNoInterface;
    }
    // Cleared whole, so that a call that comes before initialize reads defined values: the
    // share lock free, not initialized.
    auto* p = static_cast<pluginInstance*>(std::calloc(1, sizeof(pluginInstance)));
    if (p == nullptr)
    {
        return Vst3_kOutOfMemory;
    }
    // All three tables are set whichever interface was asked for, since one record carries them
    // all. The pointer handed out is the address of the matching table field, because an interface
    // pointer must point at a table pointer; for IAudioProcessor it is therefore the record's
    // address plus that field's offset, not the address malloc-style code would free.
    p->vtblIComponent = &pluginVtblIComponent;
    p->vtblIAudioProcessor = &pluginVtblIAudioProcessor;
    p->vtblIProcessContextRequirements = &pluginVtblIProcessContextRequirements;
    p->refCount = 1;
    p->context = nullptr;
    *obj = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) + offset);
    return Vst3_kResultOk;
}

// cid and iid point at 16 id bytes each. An interface the class lacks: kNoInterface with *obj
// untouched; a class that is not ours: kNoInterface with *obj null.
Vst3_tresult VST3_API factoryCreateInstance(Vst3_IPluginFactory3* self,
                                            Vst3_FIDString cid,
                                            Vst3_FIDString iid,
                                            void** obj)
{
    (void)self;
    if (obj == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    if (sameId(cid, dataPluginCID))
    {
        return createProcessor(iid, obj);
    }
    if (sameId(cid, dataControllerCID))
    {
        // The null check comes first here because iid is passed on to another function;
        // createProcessor needs none, as sameId rejects null.
        return iid != nullptr ? controllerCreateInstance(iid, obj) : Vst3_kNoInterface;
    }
    *obj = nullptr;
    return Vst3_kNoInterface;
}

Vst3_tresult VST3_API factoryGetClassInfo2(Vst3_IPluginFactory3* self,
                                           Vst3_int32 index,
                                           Vst3_PClassInfo2* info)
{
    (void)self;
    const classData* c = classAt(index);
    if (c == nullptr || info == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    std::memcpy(info->cid, c->cid, sizeof(Vst3_TUID));
    info->cardinality = Vst3_PClassInfo_kManyInstances;
    copyText(info->category, c->category);
    copyText(info->name, c->name);
    info->classFlags = c->classFlags;
    copyText(info->subCategories, c->subCategories);
    copyText(info->vendor, "");
    copyText(info->version, kVersion);
    copyText(info->sdkVersion, kSdkVersion);
    return Vst3_kResultOk;
}

Vst3_tresult VST3_API factoryGetClassInfoUnicode(Vst3_IPluginFactory3* self,
                                                 Vst3_int32 index,
                                                 Vst3_PClassInfoW* info)
{
    (void)self;
    const classData* c = classAt(index);
    if (c == nullptr || info == nullptr)
    {
        return Vst3_kInvalidArgument;
    }
    std::memcpy(info->cid, c->cid, sizeof(Vst3_TUID));
    info->cardinality = Vst3_PClassInfo_kManyInstances;
    copyText(info->category, c->category);
    // The size is that of the destination, so the source array must be at least as long as the
    // field. The bytes behind the text are overwritten with zeros, unlike with copyText.
    std::memcpy(info->name, c->nameW, sizeof info->name);
    info->classFlags = c->classFlags;
    copyText(info->subCategories, c->subCategories);
    info->vendor[0] = 0;
    std::memcpy(info->version, dataProductVersionW, sizeof info->version);
    std::memcpy(info->sdkVersion, dataVST3SDKVersionW, sizeof info->sdkVersion);
    return Vst3_kResultOk;
}

Vst3_tresult VST3_API factorySetHostContext(Vst3_IPluginFactory3* self, Vst3_FUnknown* context)
{
    (void)self;
    (void)context;
    return Vst3_kNotImplemented;
}

} // namespace

// The entries are matched by position, so they must follow the member order of the table type:
// three for FUnknown, four for IPluginFactory, one for IPluginFactory2, two for IPluginFactory3.
const Vst3_IPluginFactory3Vtbl factoryVtbl = {
    factoryQueryInterface,      factoryAddRef,         factoryRelease,        factoryGetFactoryInfo,
    factoryCountClasses,        factoryGetClassInfo,   factoryCreateInstance, factoryGetClassInfo2,
    factoryGetClassInfoUnicode, factorySetHostContext,
};

Vst3_IPluginFactory3 factory = {&factoryVtbl};
