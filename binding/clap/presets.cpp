// The factory presets for CLAP hosts: the preset-discovery factory (one provider, one location
// of kind PLUGIN: the presets live in the binary, no file) and the preset-load extension. Names
// and values come from params/factory_presets.h, the table every format's presets are made
// from; each preset's load key is its name, which stays across releases.
#include "binding/clap/clap_plugin.h"
#include "params/factory_presets.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr const char* kProviderId = "example.quintare.vardane-overdrive.factory-presets";
constexpr const char* kLocationName = "Vardane overdrive example factory presets";

const Clap_PresetDiscoveryProviderDescriptor providerDescriptor = {
    CLAP_VERSION_INIT,
    kProviderId,
    "Vardane overdrive example factory presets",
    "Quintare",
};

// The preset named by a load key, or null.
const factoryPreset* presetByKey(const char* key)
{
    if (key == nullptr)
    {
        return nullptr;
    }
    for (const factoryPreset& preset : factoryPresets)
    {
        if (std::strcmp(preset.name, key) == 0)
        {
            return &preset;
        }
    }
    return nullptr;
}

// The indexer the provider was made for; the provider record holds nothing else.
struct providerRecord
{
    Clap_PresetDiscoveryProvider provider; // first: its address is the record's
    const Clap_PresetDiscoveryIndexer* indexer;
};

providerRecord* fromProvider(const Clap_PresetDiscoveryProvider* provider)
{
    return static_cast<providerRecord*>(provider->provider_data);
}

bool CLAP_ABI providerInit(const Clap_PresetDiscoveryProvider* provider)
{
    const Clap_PresetDiscoveryIndexer* indexer = fromProvider(provider)->indexer;
    if (indexer == nullptr || indexer->declare_location == nullptr)
    {
        return false;
    }
    static const Clap_PresetDiscoveryLocation location = {
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT,
        kLocationName,
        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
        nullptr,
    };
    return indexer->declare_location(indexer, &location);
}

void CLAP_ABI providerDestroy(const Clap_PresetDiscoveryProvider* provider)
{
    std::free(fromProvider(provider));
}

// Every preset of the one location, in the table's order. The answers depend on nothing that
// init did: hosts may cache init's declarations and call this in another run.
bool CLAP_ABI providerGetMetadata(const Clap_PresetDiscoveryProvider* provider,
                                  uint32_t kind,
                                  const char* location,
                                  const Clap_PresetDiscoveryMetadataReceiver* receiver)
{
    (void)provider;
    if (receiver == nullptr || receiver->begin_preset == nullptr)
    {
        return false;
    }
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr)
    {
        if (receiver->on_error != nullptr)
        {
            receiver->on_error(receiver, 0, "Vardane overdrive example: no presets there");
        }
        return false;
    }
    static const Clap_UniversalPluginId pluginId = {"clap", CLAP_OVERDRIVE_ID};
    for (const factoryPreset& preset : factoryPresets)
    {
        if (!receiver->begin_preset(receiver, preset.name, preset.name))
        {
            return true;
        }
        if (receiver->add_plugin_id != nullptr)
        {
            receiver->add_plugin_id(receiver, &pluginId);
        }
        if (receiver->add_creator != nullptr)
        {
            receiver->add_creator(receiver, "Quintare");
        }
        if (receiver->add_feature != nullptr)
        {
            receiver->add_feature(receiver, CLAP_PLUGIN_FEATURE_AUDIO_EFFECT);
        }
    }
    return true;
}

const void* CLAP_ABI providerGetExtension(const Clap_PresetDiscoveryProvider* provider,
                                          const char* id)
{
    (void)provider;
    (void)id;
    return nullptr;
}

uint32_t CLAP_ABI discoveryCount(const Clap_PresetDiscoveryFactory* factory)
{
    (void)factory;
    return 1;
}

const Clap_PresetDiscoveryProviderDescriptor* CLAP_ABI
discoveryDescriptor(const Clap_PresetDiscoveryFactory* factory, uint32_t index)
{
    (void)factory;
    return index == 0 ? &providerDescriptor : nullptr;
}

// Calls nothing of the indexer; init does.
const Clap_PresetDiscoveryProvider* CLAP_ABI
discoveryCreate(const Clap_PresetDiscoveryFactory* factory,
                const Clap_PresetDiscoveryIndexer* indexer,
                const char* providerId)
{
    (void)factory;
    if (indexer == nullptr || providerId == nullptr || std::strcmp(providerId, kProviderId) != 0)
    {
        return nullptr;
    }
    auto* r = static_cast<providerRecord*>(std::malloc(sizeof(providerRecord)));
    if (r == nullptr)
    {
        return nullptr;
    }
    r->provider = {&providerDescriptor, r, providerInit, providerDestroy, providerGetMetadata,
                   providerGetExtension};
    r->indexer = indexer;
    return &r->provider;
}

// Loads one factory preset as a state load does (the audio thread glides to it when active),
// tells the host's parameter view, then the host's preset browser. A wrong kind, a location or
// an unknown key: the host's on_error, and false.
bool CLAP_ABI presetLoadFromLocation(const Clap_Plugin* plugin,
                                     uint32_t kind,
                                     const char* location,
                                     const char* key)
{
    auto* p = static_cast<clapInstance*>(plugin->plugin_data);
    const factoryPreset* preset =
        kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && location == nullptr ? presetByKey(key)
                                                                             : nullptr;
    const Clap_HostPresetLoad* hostLoad = p->hostPresetLoad;
    if (preset == nullptr || !clapLoadValues(p, preset->values))
    {
        if (p->host != nullptr && hostLoad != nullptr && hostLoad->on_error != nullptr)
        {
            hostLoad->on_error(p->host, kind, location, key, 0,
                               "Vardane overdrive example: no such factory preset");
        }
        return false;
    }
    if (p->host != nullptr && p->hostParams != nullptr && p->hostParams->rescan != nullptr)
    {
        p->hostParams->rescan(p->host, CLAP_PARAM_RESCAN_VALUES);
    }
    if (p->host != nullptr && hostLoad != nullptr && hostLoad->loaded != nullptr)
    {
        hostLoad->loaded(p->host, kind, location, key);
    }
    return true;
}

} // namespace

const Clap_PresetDiscoveryFactory clapPresetDiscoveryFactory = {discoveryCount, discoveryDescriptor,
                                                                discoveryCreate};

const Clap_PluginPresetLoad clapPresetLoad = {presetLoadFromLocation};
