// tools/vdhost/host.h: the host side of VST 3 for vdhost, a command-line host.
//
// It loads any VST 3 bundle the way a DAW does (dlopen of Contents/<arch>-linux/<name>.so,
// ModuleEntry, GetPluginFactory; ModuleExit and dlclose at the end; on Windows LoadLibraryW of
// Contents/<arch>-win/<name>.vst3, whose DllMain is the entry), reads the factory's class
// data, and drives one processor with its edit controller through the documented call
// sequence: initialize, controller and state handover, setupProcessing, bus activation,
// setActive, setProcessing, process, and back down. The host objects the module calls (a
// memory IBStream, IParameterChanges with its queues, an IComponentHandler and the host
// context) live here too. Everything runs on the calling thread, which is both the host's UI
// and audio thread.
//
// Errors end the program with one line on stderr and an exit code from `Exit`, through die().
#pragma once

#include "binding/vst3/vst3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vdhost
{

// Exit codes; each kind of failure the user can cause has its own.
enum class Exit : int
{
    ok = 0,
    failure = 1,          // anything else: an output that cannot be written, an internal error
    usage = 2,            // a malformed command line or automation file
    missingFile = 3,      // a bundle, audio, state or automation file that does not exist
    unreadableFormat = 4, // an audio file that libsndfile cannot read
    notAModule = 5,       // a file or folder that is not a loadable VST 3 module
    unknownParameter = 6, // a parameter name or id the plug-in does not have
    valueOutOfRange = 7,  // a parameter value outside the parameter's range
    pluginRefused = 8,    // the plug-in refused a call it must accept (initialize, process...)
    badOutput = 9,        // the plug-in wrote NaN, infinite or subnormal samples
};

// Prints "<program>: <message>" as one line on stderr and exits with `code`.
[[noreturn]] void die(Exit code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints "<program>: <message>" as one line on stderr and goes on.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The name die() and warn() print; "vdhost" unless set.
void setProgramName(const char* name);

// Writes `bytes` next to `path` and renames, so that a failed run never leaves half a file.
// `what` names the file in the error message.
void writeFileAtomically(const std::string& path, const std::string& bytes, const char* what);

// UTF-16 (at most `max` units, or up to the first 0) to UTF-8, and back.
std::string toUtf8(const Vst3_char16* text, size_t max);
std::u16string toUtf16(const std::string& text);

// The text form of a class id: the 32 hex digits of its four words, the same on every platform.
std::string cidText(const char cid[16]);

// One class as the factory describes it, from the richest record the factory offers
// (PClassInfoW, else PClassInfo2, else PClassInfo).
struct ClassEntry
{
    Vst3_TUID cid;
    int32_t cardinality;
    std::string category;
    std::string name;
    uint32_t classFlags;       // 0 when the factory has no PClassInfo2
    std::string subCategories; // "Fx|Distortion"; empty without PClassInfo2
    std::string vendor;        // empty: the factory's vendor
    std::string version;
    std::string sdkVersion;
    int infoLevel; // 1 PClassInfo, 2 PClassInfo2, 3 PClassInfoW
};

inline constexpr const char* kAudioModuleClass = "Audio Module Class";

// A loaded module and its factory. Load with loadModule, which dies on every failure.
struct Module
{
    std::string bundlePath; // as given on the command line
    std::string binaryPath; // the shared object that was loaded (canonical)
    std::string name;       // the bundle's name without ".vst3"
    void* handle = nullptr;
    Vst3_ModuleExitProc exitProc = nullptr; // null on Windows, where DllMain is the exit
    Vst3_IPluginFactory* factory = nullptr;
    Vst3_IPluginFactory2* factory2 = nullptr; // null when the factory lacks the interface
    Vst3_IPluginFactory3* factory3 = nullptr;
    Vst3_PFactoryInfo info{};
    std::vector<ClassEntry> classes;
};

// `path` is a bundle folder (name.vst3) or the module's shared object itself.
void loadModule(const std::string& path, Module& module);
void unloadModule(Module& module);

// The audio module class named `name` (any class of that category when `name` is empty),
// or die with pluginRefused.
const ClassEntry& findAudioClass(const Module& module, const std::string& name);

// ---------------------------------------------------------------------------------------------
// Host objects
// ---------------------------------------------------------------------------------------------

// A host-owned interface object: the table pointer the module sees, then the C++ object that
// implements it. The module gets &facet.iface; the slots find their owner through `owner`.
template <typename Iface, typename Owner> struct Facet
{
    Iface iface;
    Owner* owner;
};

// IBStream over bytes in memory. Owned by the host, handed to the module for one call.
class MemoryStream
{
  public:
    MemoryStream();
    explicit MemoryStream(std::vector<uint8_t> bytes);
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    Vst3_IBStream* stream() { return &facet_.iface; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    void rewind() { position_ = 0; }

  private:
    static MemoryStream* from(Vst3_IBStream* s);
    static Vst3_tresult VST3_API queryInterface(Vst3_IBStream* s, const Vst3_TUID iid, void** obj);
    static Vst3_uint32 VST3_API addRef(Vst3_IBStream* s);
    static Vst3_uint32 VST3_API release(Vst3_IBStream* s);
    static Vst3_tresult VST3_API read(Vst3_IBStream* s,
                                      void* buffer,
                                      Vst3_int32 n,
                                      Vst3_int32* got);
    static Vst3_tresult VST3_API write(Vst3_IBStream* s,
                                       void* buffer,
                                       Vst3_int32 n,
                                       Vst3_int32* put);
    static Vst3_tresult VST3_API seek(Vst3_IBStream* s,
                                      Vst3_int64 pos,
                                      Vst3_int32 mode,
                                      Vst3_int64* result);
    static Vst3_tresult VST3_API tell(Vst3_IBStream* s, Vst3_int64* pos);
    static const Vst3_IBStreamVtbl vtbl_;

    Facet<Vst3_IBStream, MemoryStream> facet_;
    uint32_t refs_ = 1;
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

// The parameter changes of one block (IParameterChanges and its IParamValueQueues): one queue
// per parameter that changes, points in ascending sample offset. Reused block after block.
class ParameterChanges
{
  public:
    ParameterChanges();
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    Vst3_IParameterChanges* changes() { return &facet_.iface; }
    void clear();
    // Appends a point to the queue of `id` (made on first use). A point at the offset of the
    // queue's last point replaces it; offsets must not decrease.
    void add(Vst3_ParamID id, int32_t offset, double normalized);
    int32_t queueCount() const { return static_cast<int32_t>(used_); }

  private:
    struct Point
    {
        int32_t offset;
        double value;
    };
    struct Queue
    {
        Vst3_ParamID id = 0;
        std::vector<Point> points;
    };
    static ParameterChanges* from(Vst3_IParameterChanges* c);
    static Queue* queueOf(Vst3_IParamValueQueue* q, ParameterChanges** owner);
    static Vst3_tresult VST3_API queryInterface(Vst3_IParameterChanges* c,
                                                const Vst3_TUID iid,
                                                void** obj);
    static Vst3_uint32 VST3_API addRef(Vst3_IParameterChanges* c);
    static Vst3_uint32 VST3_API release(Vst3_IParameterChanges* c);
    static Vst3_int32 VST3_API getParameterCount(Vst3_IParameterChanges* c);
    static Vst3_IParamValueQueue* VST3_API getParameterData(Vst3_IParameterChanges* c,
                                                            Vst3_int32 index);
    static Vst3_IParamValueQueue* VST3_API addParameterData(Vst3_IParameterChanges* c,
                                                            const Vst3_ParamID* id,
                                                            Vst3_int32* index);
    static Vst3_tresult VST3_API queueQueryInterface(Vst3_IParamValueQueue* q,
                                                     const Vst3_TUID iid,
                                                     void** obj);
    static Vst3_uint32 VST3_API queueAddRef(Vst3_IParamValueQueue* q);
    static Vst3_uint32 VST3_API queueRelease(Vst3_IParamValueQueue* q);
    static Vst3_ParamID VST3_API queueGetParameterId(Vst3_IParamValueQueue* q);
    static Vst3_int32 VST3_API queueGetPointCount(Vst3_IParamValueQueue* q);
    static Vst3_tresult VST3_API queueGetPoint(Vst3_IParamValueQueue* q,
                                               Vst3_int32 index,
                                               Vst3_int32* offset,
                                               Vst3_ParamValue* value);
    static Vst3_tresult VST3_API queueAddPoint(Vst3_IParamValueQueue* q,
                                               Vst3_int32 offset,
                                               Vst3_ParamValue value,
                                               Vst3_int32* index);
    static const Vst3_IParameterChangesVtbl vtbl_;
    static const Vst3_IParamValueQueueVtbl queueVtbl_;

    // Queue i is queueFacets_[i] with its data in queues_[i]. The vectors grow only between
    // process calls, and the module keeps no queue pointer beyond the call that gave it one.
    Queue& queueFor(Vst3_ParamID id, int32_t* index);

    Facet<Vst3_IParameterChanges, ParameterChanges> facet_;
    std::vector<Facet<Vst3_IParamValueQueue, ParameterChanges>> queueFacets_;
    std::vector<Queue> queues_;
    size_t used_ = 0;
};

// ---------------------------------------------------------------------------------------------
// A plug-in instance
// ---------------------------------------------------------------------------------------------

struct ParameterEntry
{
    Vst3_ParameterInfo info;
    std::string title;
    std::string shortTitle;
    std::string units;
};

// One processor (IComponent + IAudioProcessor) with its edit controller, through its whole
// life: construct, optionally setState, prepare, start, process blocks, stop, destroy.
class Plugin
{
  public:
    Plugin(const Module& module, const ClassEntry& cls);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Audio buses as the processor describes them, in bus-index order.
    const std::vector<Vst3_BusInfo>& inputBuses() const { return inputs_; }
    const std::vector<Vst3_BusInfo>& outputBuses() const { return outputs_; }
    int32_t mainInputChannels() const;  // 0 without an audio input bus
    int32_t mainOutputChannels() const; // 0 without an audio output bus
    int32_t eventBusCount(Vst3_BusDirection dir) const;

    // Parameters from the controller; empty when the plug-in has none.
    const std::vector<ParameterEntry>& parameters() const { return params_; }
    bool hasController() const { return controller_ != nullptr; }
    // By title or short title (case-insensitive), or by id in decimal or 0x hex; null if none.
    const ParameterEntry* findParameter(const std::string& key) const;
    double normalizedFromPlain(Vst3_ParamID id, double plain) const;
    double plainFromNormalized(Vst3_ParamID id, double normalized) const;
    // The controller's current normalized value and its text for it.
    double currentNormalized(Vst3_ParamID id) const;
    std::string textOf(Vst3_ParamID id, double normalized) const;
    // The controller's reading of `text`; false when it refuses.
    bool normalizedFromText(Vst3_ParamID id, const std::string& text, double* normalized) const;
    // Tells the controller about a value the host sends to the processor.
    void setControllerValue(Vst3_ParamID id, double normalized);

    // The processor's state image, and loading one into processor and controller.
    std::vector<uint8_t> getState();
    bool setState(const std::vector<uint8_t>& image);

    // setupProcessing with 32-bit samples, bus activation (main buses on, the others off),
    // and buffers for every audio bus. Before start().
    void prepare(double sampleRate, int32_t maxBlock, int32_t processMode);
    uint32_t latencySamples() const;
    uint32_t tailSamples() const;
    uint32_t processContextRequirements() const; // 0 without IProcessContextRequirements

    void start(); // setActive(true), setProcessing(true)
    void stop();  // setProcessing(false), setActive(false)

    // Channel buffers of the main buses, maxBlock samples each; valid after prepare().
    float* input(int32_t channel) { return inputChannels_.at(static_cast<size_t>(channel)).data(); }
    const float* output(int32_t channel) const
    {
        return outputChannels_.at(static_cast<size_t>(channel)).data();
    }
    // One process call of n samples; changes may be null. Dies when the plug-in refuses.
    void process(int32_t n, ParameterChanges* changes);

  private:
    void connect();
    void handOverState();

    static Vst3_tresult VST3_API handlerQueryInterface(Vst3_IComponentHandler* h,
                                                       const Vst3_TUID iid,
                                                       void** obj);
    static Vst3_uint32 VST3_API handlerAddRef(Vst3_IComponentHandler* h);
    static Vst3_uint32 VST3_API handlerRelease(Vst3_IComponentHandler* h);
    static Vst3_tresult VST3_API handlerBeginEdit(Vst3_IComponentHandler* h, Vst3_ParamID id);
    static Vst3_tresult VST3_API handlerPerformEdit(Vst3_IComponentHandler* h,
                                                    Vst3_ParamID id,
                                                    Vst3_ParamValue v);
    static Vst3_tresult VST3_API handlerEndEdit(Vst3_IComponentHandler* h, Vst3_ParamID id);
    static Vst3_tresult VST3_API handlerRestartComponent(Vst3_IComponentHandler* h,
                                                         Vst3_int32 flags);
    static const Vst3_IComponentHandlerVtbl handlerVtbl_;

    static Vst3_tresult VST3_API contextQueryInterface(Vst3_FUnknown* c,
                                                       const Vst3_TUID iid,
                                                       void** obj);
    static Vst3_uint32 VST3_API contextAddRef(Vst3_FUnknown* c);
    static Vst3_uint32 VST3_API contextRelease(Vst3_FUnknown* c);
    static const Vst3_FUnknownVtbl contextVtbl_;

    std::string className_;
    Vst3_IComponent* component_ = nullptr;
    Vst3_IAudioProcessor* processor_ = nullptr;
    Vst3_IEditController* controller_ = nullptr;
    bool controllerIsComponent_ = false; // the processor answered IEditController itself
    Vst3_IConnectionPoint* componentPoint_ = nullptr;
    Vst3_IConnectionPoint* controllerPoint_ = nullptr;
    Facet<Vst3_IComponentHandler, Plugin> handler_;
    Facet<Vst3_FUnknown, Plugin> context_;

    std::vector<Vst3_BusInfo> inputs_;
    std::vector<Vst3_BusInfo> outputs_;
    std::vector<ParameterEntry> params_;

    bool active_ = false;
    bool processing_ = false;
    int32_t maxBlock_ = 0;
    int32_t processMode_ = Vst3_kRealtime;
    // Samples of every channel of every bus; main-bus channels come first in each list.
    std::vector<std::vector<float>> inputChannels_;
    std::vector<std::vector<float>> outputChannels_;
    std::vector<std::vector<float*>> inputPointers_; // per bus
    std::vector<std::vector<float*>> outputPointers_;
    std::vector<Vst3_AudioBusBuffers> inputBuffers_;
    std::vector<Vst3_AudioBusBuffers> outputBuffers_;
    ParameterChanges outputChanges_; // where the plug-in may report; read by nobody
};

} // namespace vdhost
