// binding/clap/clap.h: our hand-written declarations of the CLAP binary interface.
//
// One self-contained header for C11 and C++20 that includes <stdint.h> and <stdbool.h> and
// nothing else. It declares what the CLAP module (entry, factories, plug-in, extensions) and
// the test host use across the shared-library boundary: interface revision 1.2.10; nothing
// newer and nothing the module does not use (notes, MIDI, transport contents, GUI).
//
// Naming. Types carry the prefix `Clap_` (Clap_Plugin, Clap_Process), constants and ids
// `CLAP_` (CLAP_EXT_PARAMS, CLAP_PROCESS_CONTINUE). Identifiers and numbers are the
// interface's; only the spelling of the names is ours.
//
// Tables. Every object the other side sees is a record of data fields and function pointers;
// each function takes the record itself first:
//
//     const Clap_Plugin* p = factory->create_plugin(factory, host, id);
//     p->init(p);
//
// Slot comments start with a tag: [main] the instance's main thread, [audio] the audio-thread
// role (real-time: no allocation, lock or system call), [any] any thread, even concurrently.
// State tags follow: active, processing, !active... Then the caller's duty and who owns the
// pointers. Records are naturally aligned (no packing); the layout asserts at the end pin the
// 64-bit and 32-bit layouts.

#ifndef VD_BINDING_CLAP_H
#define VD_BINDING_CLAP_H

#include <stdbool.h>
#include <stdint.h>

// Bumped on every ABI-visible change of this file.
#define CLAP_BINDING_VERSION 1
// The interface revision these declarations follow; the entry, descriptor and host records
// carry it.
#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 10

#ifdef __cplusplus
extern "C"
{
#endif

// =============================================================================================
// Platform macros
// =============================================================================================

// Calling convention of every function pointer: cdecl on Windows (which only 32-bit x86 tells
// apart from the default), the platform's C convention elsewhere.
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

// Marks the one exported object, clap_entry.
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(__GNUC__)
#define CLAP_EXPORT __attribute__((dllexport))
#else
#define CLAP_EXPORT __declspec(dllexport)
#endif
#elif defined(__GNUC__)
#define CLAP_EXPORT __attribute__((visibility("default")))
#else
#define CLAP_EXPORT
#endif

    // =============================================================================================
    // Scalars and constants
    // =============================================================================================

    typedef uint32_t Clap_Id;           // parameter, port and note-port ids
    typedef int32_t Clap_ProcessStatus; // CLAP_PROCESS_*
    typedef int32_t Clap_LogSeverity;   // CLAP_LOG_*
    typedef int32_t Clap_RenderMode;    // CLAP_RENDER_*
    typedef uint64_t Clap_Timestamp;    // seconds since the Unix epoch; 0 unknown

#define CLAP_INVALID_ID UINT32_MAX
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024
#define CLAP_CORE_EVENT_SPACE_ID 0
#define CLAP_TIMESTAMP_UNKNOWN 0

#define CLAP_PROCESS_ERROR 0
#define CLAP_PROCESS_CONTINUE 1
#define CLAP_PROCESS_CONTINUE_IF_NOT_QUIET 2
#define CLAP_PROCESS_TAIL 3
#define CLAP_PROCESS_SLEEP 4

#define CLAP_LOG_DEBUG 0
#define CLAP_LOG_INFO 1
#define CLAP_LOG_WARNING 2
#define CLAP_LOG_ERROR 3
#define CLAP_LOG_FATAL 4
#define CLAP_LOG_HOST_MISBEHAVING 5
#define CLAP_LOG_PLUGIN_MISBEHAVING 6

#define CLAP_RENDER_REALTIME 0
#define CLAP_RENDER_OFFLINE 1

    // =============================================================================================
    // Ids (compare with strcmp)
    // =============================================================================================

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"
#define CLAP_PRESET_DISCOVERY_FACTORY_ID "clap.preset-discovery-factory/2"
#define CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT "clap.preset-discovery-factory/draft-2"

#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
#define CLAP_EXT_PARAMS "clap.params"
#define CLAP_EXT_STATE "clap.state"
#define CLAP_EXT_LATENCY "clap.latency"
#define CLAP_EXT_TAIL "clap.tail"
#define CLAP_EXT_RENDER "clap.render"
#define CLAP_EXT_LOG "clap.log"
#define CLAP_EXT_THREAD_CHECK "clap.thread-check"
#define CLAP_EXT_PRESET_LOAD "clap.preset-load/2"
#define CLAP_EXT_PRESET_LOAD_COMPAT "clap.preset-load.draft/2"

#define CLAP_PLUGIN_FEATURE_AUDIO_EFFECT "audio-effect"
#define CLAP_PLUGIN_FEATURE_DISTORTION "distortion"
#define CLAP_PLUGIN_FEATURE_MONO "mono"
#define CLAP_PORT_MONO "mono"

    // =============================================================================================
    // Version
    // =============================================================================================

    typedef struct Clap_Version
    {
        uint32_t major; // 0 = pre-release, incompatible; any 1.x works with any 1.y
        uint32_t minor;
        uint32_t revision;
    } Clap_Version;

#define CLAP_VERSION_INIT                                                                          \
    {                                                                                              \
        CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION                              \
    }

    // =============================================================================================
    // Host
    // =============================================================================================

    // Host owned; valid until the plug-in's destroy returns.
    typedef struct Clap_Host
    {
        Clap_Version clap_version; // the host's build revision
        void* host_data;           // host private
        const char* name;          // never null
        const char* vendor;        // may be null
        const char* url;           // may be null
        const char* version;       // never null
        // [any] A host extension table (host owned, valid until after destroy) or null. Not to be
        // called inside create_plugin; from the plug-in's init on.
        const void*(CLAP_ABI* get_extension)(const struct Clap_Host* host,
                                             const char* extension_id);
        // [any] Deactivate and reactivate the plug-in, maybe later.
        void(CLAP_ABI* request_restart)(const struct Clap_Host* host);
        // [any] Activate the plug-in and start processing.
        void(CLAP_ABI* request_process)(const struct Clap_Host* host);
        // [any] Call on_main_thread soon.
        void(CLAP_ABI* request_callback)(const struct Clap_Host* host);
    } Clap_Host;

    // =============================================================================================
    // Events
    // =============================================================================================

#define CLAP_EVENT_IS_LIVE 1u
#define CLAP_EVENT_DONT_RECORD 2u

#define CLAP_EVENT_NOTE_ON 0
#define CLAP_EVENT_NOTE_OFF 1
#define CLAP_EVENT_NOTE_CHOKE 2
#define CLAP_EVENT_NOTE_END 3
#define CLAP_EVENT_NOTE_EXPRESSION 4
#define CLAP_EVENT_PARAM_VALUE 5
#define CLAP_EVENT_PARAM_MOD 6
#define CLAP_EVENT_PARAM_GESTURE_BEGIN 7
#define CLAP_EVENT_PARAM_GESTURE_END 8
#define CLAP_EVENT_TRANSPORT 9
#define CLAP_EVENT_MIDI 10
#define CLAP_EVENT_MIDI_SYSEX 11
#define CLAP_EVENT_MIDI2 12

    // Leads every event; an event is contiguous and `size` bytes long, header included.
    typedef struct Clap_EventHeader
    {
        uint32_t size;     // bytes of the whole event
        uint32_t time;     // frame in the current block
        uint16_t space_id; // CLAP_CORE_EVENT_SPACE_ID for the types above; read `type` only then
        uint16_t type;     // CLAP_EVENT_*
        uint32_t flags;    // CLAP_EVENT_IS_LIVE, CLAP_EVENT_DONT_RECORD
    } Clap_EventHeader;

    // CLAP_EVENT_PARAM_VALUE: a new plain value. CLAP_EVENT_PARAM_MOD: the same layout, `value`
    // then being the modulation amount added to the value (the value itself stays).
    typedef struct Clap_EventParamValue
    {
        Clap_EventHeader header;
        Clap_Id param_id; // Clap_ParamInfo.id
        void* cookie;     // from Clap_ParamInfo, or null
        int32_t note_id;  // -1 any
        int16_t port_index;
        int16_t channel;
        int16_t key;
        double value; // plain value, or the modulation amount
    } Clap_EventParamValue;

    // CLAP_EVENT_PARAM_GESTURE_BEGIN / _END.
    typedef struct Clap_EventParamGesture
    {
        Clap_EventHeader header;
        Clap_Id param_id;
    } Clap_EventParamGesture;

    // Host owned, valid during the call that hands them over; sorted by time.
    typedef struct Clap_InputEvents
    {
        void* ctx;
        uint32_t(CLAP_ABI* size)(const struct Clap_InputEvents* list);
        // The event at `index`, owned by the list.
        const Clap_EventHeader*(CLAP_ABI* get)(const struct Clap_InputEvents* list, uint32_t index);
    } Clap_InputEvents;

    typedef struct Clap_OutputEvents
    {
        void* ctx;
        // Copies `size` bytes of the event; false if it could not.
        bool(CLAP_ABI* try_push)(const struct Clap_OutputEvents* list,
                                 const Clap_EventHeader* event);
    } Clap_OutputEvents;

    // =============================================================================================
    // Audio buffers and process
    // =============================================================================================

    typedef struct Clap_AudioBuffer
    {
        float** data32;  // channel_count pointers, or null
        double** data64; // the same for 64-bit samples, or null; one of the two is set
        uint32_t channel_count;
        uint32_t latency;       // to or from the audio interface
        uint64_t constant_mask; // bit c: every sample of channel c equals the first (a hint)
    } Clap_AudioBuffer;

    typedef struct Clap_Process
    {
        int64_t steady_time;   // sample counter, -1 unknown
        uint32_t frames_count; // frames in this block
        const void* transport; // transport event at frame 0, or null; not read by this module
        const Clap_AudioBuffer* audio_inputs; // one per input port, read-only
        Clap_AudioBuffer* audio_outputs;      // one per output port
        uint32_t audio_inputs_count;
        uint32_t audio_outputs_count;
        const Clap_InputEvents* in_events;
        const Clap_OutputEvents* out_events;
    } Clap_Process;

    // =============================================================================================
    // Plug-in and descriptor
    // =============================================================================================

    // Plug-in owned, valid until the entry's deinit.
    typedef struct Clap_PluginDescriptor
    {
        Clap_Version clap_version;
        const char* id; // unique, the key of create_plugin
        const char* name;
        const char* vendor;
        const char* url;
        const char* manual_url;
        const char* support_url;
        const char* version;
        const char* description;
        const char* const* features; // ended by a null entry
    } Clap_PluginDescriptor;

    // Made by create_plugin, freed by destroy.
    typedef struct Clap_Plugin
    {
        const Clap_PluginDescriptor* desc;
        void* plugin_data; // the plug-in's own
        // [main] Right after creation; false: the host destroys it. The host's extensions are
        // reachable from here on.
        bool(CLAP_ABI* init)(const struct Clap_Plugin* plugin);
        // [main & !active] Frees the instance.
        void(CLAP_ABI* destroy)(const struct Clap_Plugin* plugin);
        // [main & !active] Fixes the rate and the frame-count bounds (1 <= min <= max); false =
        // refused, the instance stays inactive.
        bool(CLAP_ABI* activate)(const struct Clap_Plugin* plugin,
                                 double sample_rate,
                                 uint32_t min_frames_count,
                                 uint32_t max_frames_count);
        // [main & active]
        void(CLAP_ABI* deactivate)(const struct Clap_Plugin* plugin);
        // [audio & active & !processing]
        bool(CLAP_ABI* start_processing)(const struct Clap_Plugin* plugin);
        // [audio & active & processing]
        void(CLAP_ABI* stop_processing)(const struct Clap_Plugin* plugin);
        // [audio & active] Signal state as at activation; parameter values stay.
        void(CLAP_ABI* reset)(const struct Clap_Plugin* plugin);
        // [audio & active & processing] Everything `process` points at lives until the return.
        Clap_ProcessStatus(CLAP_ABI* process)(const struct Clap_Plugin* plugin,
                                              const Clap_Process* process);
        // [any] A plug-in owned table, valid until destroy, or null.
        const void*(CLAP_ABI* get_extension)(const struct Clap_Plugin* plugin, const char* id);
        // [main] The answer to request_callback.
        void(CLAP_ABI* on_main_thread)(const struct Clap_Plugin* plugin);
    } Clap_Plugin;

    // =============================================================================================
    // Entry and plug-in factory
    // =============================================================================================

    // The one exported object, named clap_entry.
    typedef struct Clap_PluginEntry
    {
        Clap_Version clap_version;
        // [any, exclusive] First of all calls; may come again (counted). false: nothing else runs.
        bool(CLAP_ABI* init)(const char* plugin_path);
        // [any, exclusive] After it only init.
        void(CLAP_ABI* deinit)(void);
        // [any] A plug-in owned factory or null.
        const void*(CLAP_ABI* get_factory)(const char* factory_id);
    } Clap_PluginEntry;

    typedef struct Clap_PluginFactory
    {
        // [any]
        uint32_t(CLAP_ABI* get_plugin_count)(const struct Clap_PluginFactory* factory);
        // [any] Plug-in owned, valid until deinit; null for an index out of range.
        const Clap_PluginDescriptor*(CLAP_ABI* get_plugin_descriptor)(
            const struct Clap_PluginFactory* factory, uint32_t index);
        // [any] A new instance or null; it calls nothing of the host.
        const Clap_Plugin*(CLAP_ABI* create_plugin)(const struct Clap_PluginFactory* factory,
                                                    const Clap_Host* host,
                                                    const char* plugin_id);
    } Clap_PluginFactory;

    // =============================================================================================
    // Streams (host owned, valid during save / load)
    // =============================================================================================

    typedef struct Clap_IStream
    {
        void* ctx;
        // Bytes read (maybe fewer than asked), 0 at the end, -1 on error.
        int64_t(CLAP_ABI* read)(const struct Clap_IStream* stream, void* buffer, uint64_t size);
    } Clap_IStream;

    typedef struct Clap_OStream
    {
        void* ctx;
        // Bytes written (maybe fewer than asked), -1 on error.
        int64_t(CLAP_ABI* write)(const struct Clap_OStream* stream,
                                 const void* buffer,
                                 uint64_t size);
    } Clap_OStream;

    // =============================================================================================
    // Extensions of the plug-in and of the host
    // =============================================================================================

    // ---- audio ports ("clap.audio-ports")

#define CLAP_AUDIO_PORT_IS_MAIN 1u
#define CLAP_AUDIO_PORT_SUPPORTS_64BITS 2u
#define CLAP_AUDIO_PORT_PREFERS_64BITS 4u
#define CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE 8u

    typedef struct Clap_AudioPortInfo
    {
        Clap_Id id;
        char name[CLAP_NAME_SIZE];
        uint32_t flags; // CLAP_AUDIO_PORT_*
        uint32_t channel_count;
        const char* port_type; // CLAP_PORT_MONO..., or null
        Clap_Id in_place_pair; // the opposite port that may share this buffer, or CLAP_INVALID_ID
    } Clap_AudioPortInfo;

    typedef struct Clap_PluginAudioPorts
    {
        // [main]
        uint32_t(CLAP_ABI* count)(const Clap_Plugin* plugin, bool is_input);
        // [main] Fills *info (host memory); false for an index out of range.
        bool(CLAP_ABI* get)(const Clap_Plugin* plugin,
                            uint32_t index,
                            bool is_input,
                            Clap_AudioPortInfo* info);
    } Clap_PluginAudioPorts;

    // ---- parameters ("clap.params")

#define CLAP_PARAM_IS_STEPPED (1u << 0)
#define CLAP_PARAM_IS_PERIODIC (1u << 1)
#define CLAP_PARAM_IS_HIDDEN (1u << 2)
#define CLAP_PARAM_IS_READONLY (1u << 3)
#define CLAP_PARAM_IS_BYPASS (1u << 4)
#define CLAP_PARAM_IS_AUTOMATABLE (1u << 5)
#define CLAP_PARAM_IS_MODULATABLE (1u << 10)
#define CLAP_PARAM_REQUIRES_PROCESS (1u << 15)

#define CLAP_PARAM_RESCAN_VALUES (1u << 0)
#define CLAP_PARAM_RESCAN_TEXT (1u << 1)
#define CLAP_PARAM_RESCAN_INFO (1u << 2)
#define CLAP_PARAM_RESCAN_ALL (1u << 3)

    typedef struct Clap_ParamInfo
    {
        Clap_Id id;                  // stable forever
        uint32_t flags;              // CLAP_PARAM_*
        void* cookie;                // echoed in events, or null
        char name[CLAP_NAME_SIZE];   // without the module
        char module[CLAP_PATH_SIZE]; // "/"-separated group, "" none
        double min_value;            // plain
        double max_value;
        double default_value;
    } Clap_ParamInfo;

    typedef struct Clap_PluginParams
    {
        // [main]
        uint32_t(CLAP_ABI* count)(const Clap_Plugin* plugin);
        // [main] Fills *info; false for an index out of range.
        bool(CLAP_ABI* get_info)(const Clap_Plugin* plugin,
                                 uint32_t param_index,
                                 Clap_ParamInfo* info);
        // [main] The current plain value.
        bool(CLAP_ABI* get_value)(const Clap_Plugin* plugin, Clap_Id param_id, double* out_value);
        // [main] NUL-terminated text within capacity.
        bool(CLAP_ABI* value_to_text)(const Clap_Plugin* plugin,
                                      Clap_Id param_id,
                                      double value,
                                      char* out_buffer,
                                      uint32_t out_buffer_capacity);
        // [main]
        bool(CLAP_ABI* text_to_value)(const Clap_Plugin* plugin,
                                      Clap_Id param_id,
                                      const char* param_value_text,
                                      double* out_value);
        // [active ? audio : main] Parameter events outside process; never during it.
        void(CLAP_ABI* flush)(const Clap_Plugin* plugin,
                              const Clap_InputEvents* in,
                              const Clap_OutputEvents* out);
    } Clap_PluginParams;

    typedef struct Clap_HostParams
    {
        // [main]
        void(CLAP_ABI* rescan)(const Clap_Host* host, uint32_t flags);
        // [main]
        void(CLAP_ABI* clear)(const Clap_Host* host, Clap_Id param_id, uint32_t flags);
        // [any & !audio]
        void(CLAP_ABI* request_flush)(const Clap_Host* host);
    } Clap_HostParams;

    // ---- state ("clap.state")

    typedef struct Clap_PluginState
    {
        // [main]
        bool(CLAP_ABI* save)(const Clap_Plugin* plugin, const Clap_OStream* stream);
        // [main]
        bool(CLAP_ABI* load)(const Clap_Plugin* plugin, const Clap_IStream* stream);
    } Clap_PluginState;

    // ---- latency, tail, render

    typedef struct Clap_PluginLatency
    {
        // [main & (being activated or active)] Samples.
        uint32_t(CLAP_ABI* get)(const Clap_Plugin* plugin);
    } Clap_PluginLatency;

    typedef struct Clap_PluginTail
    {
        // [main, audio] Samples; INT32_MAX or more: infinite.
        uint32_t(CLAP_ABI* get)(const Clap_Plugin* plugin);
    } Clap_PluginTail;

    typedef struct Clap_PluginRender
    {
        // [main] True if the plug-in needs real time (a hardware proxy).
        bool(CLAP_ABI* has_hard_realtime_requirement)(const Clap_Plugin* plugin);
        // [main] CLAP_RENDER_*; true = applied.
        bool(CLAP_ABI* set)(const Clap_Plugin* plugin, Clap_RenderMode mode);
    } Clap_PluginRender;

    // ---- host log and thread check

    typedef struct Clap_HostLog
    {
        // [any]
        void(CLAP_ABI* log)(const Clap_Host* host, Clap_LogSeverity severity, const char* msg);
    } Clap_HostLog;

    typedef struct Clap_HostThreadCheck
    {
        // [any]
        bool(CLAP_ABI* is_main_thread)(const Clap_Host* host);
        // [any]
        bool(CLAP_ABI* is_audio_thread)(const Clap_Host* host);
    } Clap_HostThreadCheck;

    // =============================================================================================
    // Preset discovery and preset load
    // =============================================================================================

#define CLAP_PRESET_DISCOVERY_LOCATION_FILE 0u
#define CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN 1u

#define CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT 1u
#define CLAP_PRESET_DISCOVERY_IS_USER_CONTENT 2u
#define CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT 4u
#define CLAP_PRESET_DISCOVERY_IS_FAVORITE 8u

    typedef struct Clap_UniversalPluginId
    {
        const char* abi; // "clap"
        const char* id;  // for "clap": the descriptor's id
    } Clap_UniversalPluginId;

    typedef struct Clap_PresetDiscoveryLocation
    {
        uint32_t flags; // CLAP_PRESET_DISCOVERY_IS_*
        const char* name;
        uint32_t kind;        // CLAP_PRESET_DISCOVERY_LOCATION_*
        const char* location; // a path for FILE, null for PLUGIN
    } Clap_PresetDiscoveryLocation;

    typedef struct Clap_PresetDiscoveryFiletype
    {
        const char* name;
        const char* description;    // may be null
        const char* file_extension; // without the dot
    } Clap_PresetDiscoveryFiletype;

    typedef struct Clap_PresetDiscoverySoundpack
    {
        uint32_t flags;
        const char* id;
        const char* name;
        const char* description;
        const char* homepage_url;
        const char* vendor;
        const char* image_path;
        Clap_Timestamp release_timestamp;
    } Clap_PresetDiscoverySoundpack;

    // Host owned, handed to get_metadata; not thread-safe.
    typedef struct Clap_PresetDiscoveryMetadataReceiver
    {
        void* receiver_data;
        void(CLAP_ABI* on_error)(const struct Clap_PresetDiscoveryMetadataReceiver* receiver,
                                 int32_t os_error,
                                 const char* error_message);
        // Opens the next preset; false: make no further call of the receiver.
        bool(CLAP_ABI* begin_preset)(const struct Clap_PresetDiscoveryMetadataReceiver* receiver,
                                     const char* name,
                                     const char* load_key);
        void(CLAP_ABI* add_plugin_id)(const struct Clap_PresetDiscoveryMetadataReceiver* receiver,
                                      const Clap_UniversalPluginId* plugin_id);
        void(CLAP_ABI* set_soundpack_id)(
            const struct Clap_PresetDiscoveryMetadataReceiver* receiver, const char* soundpack_id);
        void(CLAP_ABI* set_flags)(const struct Clap_PresetDiscoveryMetadataReceiver* receiver,
                                  uint32_t flags);
        void(CLAP_ABI* add_creator)(const struct Clap_PresetDiscoveryMetadataReceiver* receiver,
                                    const char* creator);
        void(CLAP_ABI* set_description)(const struct Clap_PresetDiscoveryMetadataReceiver* receiver,
                                        const char* description);
        void(CLAP_ABI* set_timestamps)(const struct Clap_PresetDiscoveryMetadataReceiver* receiver,
                                       Clap_Timestamp creation_time,
                                       Clap_Timestamp modification_time);
        void(CLAP_ABI* add_feature)(const struct Clap_PresetDiscoveryMetadataReceiver* receiver,
                                    const char* feature);
        void(CLAP_ABI* add_extra_info)(const struct Clap_PresetDiscoveryMetadataReceiver* receiver,
                                       const char* key,
                                       const char* value);
    } Clap_PresetDiscoveryMetadataReceiver;

    typedef struct Clap_PresetDiscoveryProviderDescriptor
    {
        Clap_Version clap_version;
        const char* id;
        const char* name;
        const char* vendor;
    } Clap_PresetDiscoveryProviderDescriptor;

    // Made by the factory's create; calls on one provider never overlap.
    typedef struct Clap_PresetDiscoveryProvider
    {
        const Clap_PresetDiscoveryProviderDescriptor* desc;
        void* provider_data;
        // Declares the locations, file types and sound packs through the indexer.
        bool(CLAP_ABI* init)(const struct Clap_PresetDiscoveryProvider* provider);
        void(CLAP_ABI* destroy)(const struct Clap_PresetDiscoveryProvider* provider);
        // The presets of one declared location, told to the receiver.
        bool(CLAP_ABI* get_metadata)(const struct Clap_PresetDiscoveryProvider* provider,
                                     uint32_t location_kind,
                                     const char* location,
                                     const Clap_PresetDiscoveryMetadataReceiver* metadata_receiver);
        const void*(CLAP_ABI* get_extension)(const struct Clap_PresetDiscoveryProvider* provider,
                                             const char* extension_id);
    } Clap_PresetDiscoveryProvider;

    // Host owned, handed to create; not thread-safe.
    typedef struct Clap_PresetDiscoveryIndexer
    {
        Clap_Version clap_version;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        void* indexer_data;
        bool(CLAP_ABI* declare_filetype)(const struct Clap_PresetDiscoveryIndexer* indexer,
                                         const Clap_PresetDiscoveryFiletype* filetype);
        bool(CLAP_ABI* declare_location)(const struct Clap_PresetDiscoveryIndexer* indexer,
                                         const Clap_PresetDiscoveryLocation* location);
        bool(CLAP_ABI* declare_soundpack)(const struct Clap_PresetDiscoveryIndexer* indexer,
                                          const Clap_PresetDiscoverySoundpack* soundpack);
        const void*(CLAP_ABI* get_extension)(const struct Clap_PresetDiscoveryIndexer* indexer,
                                             const char* extension_id);
    } Clap_PresetDiscoveryIndexer;

    typedef struct Clap_PresetDiscoveryFactory
    {
        // [any]
        uint32_t(CLAP_ABI* count)(const struct Clap_PresetDiscoveryFactory* factory);
        // [any] Null for an index out of range.
        const Clap_PresetDiscoveryProviderDescriptor*(CLAP_ABI* get_descriptor)(
            const struct Clap_PresetDiscoveryFactory* factory, uint32_t index);
        // [any] A new provider or null; it calls nothing of the indexer.
        const Clap_PresetDiscoveryProvider*(CLAP_ABI* create)(
            const struct Clap_PresetDiscoveryFactory* factory,
            const Clap_PresetDiscoveryIndexer* indexer,
            const char* provider_id);
    } Clap_PresetDiscoveryFactory;

    typedef struct Clap_PluginPresetLoad
    {
        // [main] Loads one preset of a location as the provider reported it.
        bool(CLAP_ABI* from_location)(const Clap_Plugin* plugin,
                                      uint32_t location_kind,
                                      const char* location,
                                      const char* load_key);
    } Clap_PluginPresetLoad;

    typedef struct Clap_HostPresetLoad
    {
        // [main] from_location failed.
        void(CLAP_ABI* on_error)(const Clap_Host* host,
                                 uint32_t location_kind,
                                 const char* location,
                                 const char* load_key,
                                 int32_t os_error,
                                 const char* msg);
        // [main] This preset is now loaded.
        void(CLAP_ABI* loaded)(const Clap_Host* host,
                               uint32_t location_kind,
                               const char* location,
                               const char* load_key);
    } Clap_HostPresetLoad;

#ifdef __cplusplus
}
#endif

// =============================================================================================
// Layout asserts (64-bit targets lay out alike; 32-bit ones have no padding in these records,
// except where a double or a 64-bit integer follows: aligned to 4 on i686 Linux, 8 elsewhere)
// =============================================================================================

#ifdef __cplusplus
#define CLAP_STATIC_ASSERT(e, m) static_assert(e, m)
#else
#define CLAP_STATIC_ASSERT(e, m) _Static_assert(e, m)
#endif

CLAP_STATIC_ASSERT(sizeof(Clap_Version) == 12, "version");
CLAP_STATIC_ASSERT(sizeof(Clap_EventHeader) == 16, "event header");
CLAP_STATIC_ASSERT(sizeof(Clap_EventParamGesture) == 20, "gesture event");
CLAP_STATIC_ASSERT(sizeof(bool) == 1, "C bool");
#if UINTPTR_MAX == UINT64_MAX
CLAP_STATIC_ASSERT(sizeof(Clap_PluginEntry) == 40, "entry");
CLAP_STATIC_ASSERT(sizeof(Clap_PluginFactory) == 24, "plug-in factory");
CLAP_STATIC_ASSERT(sizeof(Clap_PluginDescriptor) == 88, "descriptor");
CLAP_STATIC_ASSERT(sizeof(Clap_Plugin) == 96, "plug-in");
CLAP_STATIC_ASSERT(sizeof(Clap_Host) == 88, "host");
CLAP_STATIC_ASSERT(sizeof(Clap_Process) == 64, "process");
CLAP_STATIC_ASSERT(sizeof(Clap_AudioBuffer) == 32, "audio buffer");
CLAP_STATIC_ASSERT(sizeof(Clap_EventParamValue) == 56, "parameter event");
CLAP_STATIC_ASSERT(sizeof(Clap_InputEvents) == 24, "input events");
CLAP_STATIC_ASSERT(sizeof(Clap_OutputEvents) == 16, "output events");
CLAP_STATIC_ASSERT(sizeof(Clap_IStream) == 16 && sizeof(Clap_OStream) == 16, "streams");
CLAP_STATIC_ASSERT(sizeof(Clap_AudioPortInfo) == 288, "audio port info");
CLAP_STATIC_ASSERT(sizeof(Clap_ParamInfo) == 1320, "parameter info");
CLAP_STATIC_ASSERT(sizeof(Clap_PluginParams) == 48, "params table");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoveryFactory) == 24, "preset factory");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoveryProviderDescriptor) == 40, "provider descriptor");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoveryProvider) == 48, "provider");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoveryIndexer) == 88, "indexer");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoveryLocation) == 32, "location");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoveryFiletype) == 24, "file type");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoverySoundpack) == 64, "sound pack");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoveryMetadataReceiver) == 88, "receiver");
CLAP_STATIC_ASSERT(sizeof(Clap_UniversalPluginId) == 16, "universal id");
CLAP_STATIC_ASSERT(sizeof(Clap_PluginPresetLoad) == 8 && sizeof(Clap_HostPresetLoad) == 16,
                   "preset load tables");
#elif UINTPTR_MAX == UINT32_MAX
CLAP_STATIC_ASSERT(sizeof(Clap_PluginEntry) == 24, "entry");
CLAP_STATIC_ASSERT(sizeof(Clap_PluginFactory) == 12, "plug-in factory");
CLAP_STATIC_ASSERT(sizeof(Clap_PluginDescriptor) == 48, "descriptor");
CLAP_STATIC_ASSERT(sizeof(Clap_Plugin) == 48, "plug-in");
CLAP_STATIC_ASSERT(sizeof(Clap_Host) == 48, "host");
CLAP_STATIC_ASSERT(sizeof(Clap_Process) == 40, "process");
CLAP_STATIC_ASSERT(sizeof(Clap_AudioBuffer) == 24, "audio buffer");
CLAP_STATIC_ASSERT(sizeof(Clap_AudioPortInfo) == 276, "audio port info");
CLAP_STATIC_ASSERT(sizeof(Clap_PluginParams) == 24, "params table");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoveryIndexer) == 48, "indexer");
CLAP_STATIC_ASSERT(sizeof(Clap_PresetDiscoveryMetadataReceiver) == 44, "receiver");
#if defined(__i386__) && !defined(_WIN32)
CLAP_STATIC_ASSERT(sizeof(Clap_EventParamValue) == 44, "parameter event");
CLAP_STATIC_ASSERT(sizeof(Clap_ParamInfo) == 1316, "parameter info");
#else
CLAP_STATIC_ASSERT(sizeof(Clap_EventParamValue) == 48, "parameter event");
CLAP_STATIC_ASSERT(sizeof(Clap_ParamInfo) == 1320, "parameter info");
#endif
#endif

#endif // VD_BINDING_CLAP_H
