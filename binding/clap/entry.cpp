// The one symbol the CLAP module exports, clap_entry, and the plug-in factory behind it.
//
// init and deinit are counted: a host (or a wrapper loading the same file twice) may call init
// more than once, and the factories stay available until the last deinit. The module keeps no
// other global state and reads no file, so the path init is given is not used.
#include "binding/clap/clap_plugin.h"

#include <cstring>

namespace
{

uint32_t entryCount = 0; // init calls not yet matched by deinit; atomic

bool CLAP_ABI entryInit(const char* pluginPath)
{
    (void)pluginPath;
    __atomic_add_fetch(&entryCount, 1u, __ATOMIC_SEQ_CST);
    return true;
}

// A deinit without an init changes nothing.
void CLAP_ABI entryDeinit()
{
    uint32_t count = __atomic_load_n(&entryCount, __ATOMIC_SEQ_CST);
    while (count > 0 && !__atomic_compare_exchange_n(&entryCount, &count, count - 1, false,
                                                     __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
    {
    }
}

uint32_t CLAP_ABI factoryCount(const Clap_PluginFactory* factory)
{
    (void)factory;
    return 1;
}

const Clap_PluginDescriptor* CLAP_ABI factoryDescriptor(const Clap_PluginFactory* factory,
                                                        uint32_t index)
{
    (void)factory;
    return index == 0 ? &clapOverdriveDescriptor : nullptr;
}

// Null for another id, and for a host of a pre-release interface (major version 0).
const Clap_Plugin* CLAP_ABI factoryCreate(const Clap_PluginFactory* factory,
                                          const Clap_Host* host,
                                          const char* pluginId)
{
    (void)factory;
    if (pluginId == nullptr || std::strcmp(pluginId, CLAP_OVERDRIVE_ID) != 0 ||
        (host != nullptr && host->clap_version.major < 1))
    {
        return nullptr;
    }
    return clapCreatePlugin(host);
}

const Clap_PluginFactory pluginFactory = {factoryCount, factoryDescriptor, factoryCreate};

// Both factories, while the entry is initialised; null for every other id.
const void* CLAP_ABI entryGetFactory(const char* factoryId)
{
    if (factoryId == nullptr || __atomic_load_n(&entryCount, __ATOMIC_SEQ_CST) == 0)
    {
        return nullptr;
    }
    if (std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
    {
        return &pluginFactory;
    }
    if (std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
    {
        return &clapPresetDiscoveryFactory;
    }
    return nullptr;
}

} // namespace

extern "C" CLAP_EXPORT const Clap_PluginEntry clap_entry = {
    CLAP_VERSION_INIT,
    entryInit,
    entryDeinit,
    entryGetFactory,
};
