// State save and load on a second thread while the audio thread processes automated blocks.
//
// Every value in play is recognisable. Block k of a round sets all three parameters to the
// automation value A(k) = 25k/2048 (below 50); load j writes the image L(j) = 50 + 25j/2048
// three times (50 and above). All are exact in float, so a saved image must hold three equal
// values (else it was torn), and each value tells which block or load it came from:
// - after load j, a save holds L(j) or the value of a block that started after the load began;
// - a later save never goes back to an earlier block's value (a change does not disappear),
//   and never back from a block to the load (only a later load overrides automation);
// - once the threads stop, a block that gets the lock gives the engine exactly what the last
//   save would write: the last load, or the last block's change even if that block missed the
//   lock. The engine is checked by reactivating it and comparing a block with the reference.
#include "host_module.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{

constexpr Vst3_ParamID kIds[3] = {0x74888aca, 0x4c2d6af2, 0x06dc463a};
// Short rounds, many of them: each round ends with a check of what reached the engine, and a
// block that missed the lock is only caught up when a later block gets it.
constexpr int32_t kBlocksPerRound = 24;

float automationValue(int32_t k)
{
    return static_cast<float>(25 * k) / 2048.0f;
}
float loadValue(int32_t j)
{
    return 50.0f + static_cast<float>(25 * j) / 2048.0f;
}

// What an image value says: which block (automation) or which load it came from.
struct origin
{
    bool fromLoad;
    int32_t index;
};

bool originOf(float v, origin* out)
{
    const bool fromLoad = v >= 50.0f;
    const float steps = (fromLoad ? v - 50.0f : v) * 2048.0f / 25.0f;
    const auto index = static_cast<int32_t>(steps);
    if (static_cast<float>(index) != steps)
    {
        return false;
    }
    *out = {fromLoad, index};
    return true;
}

class failures
{
  public:
    void add(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (list_.size() < 10)
        {
            list_.push_back(what);
        }
        ++count_;
    }
    void report() const
    {
        for (const std::string& f : list_)
        {
            ADD_FAILURE() << f;
        }
        EXPECT_EQ(count_, 0) << "inconsistent observations";
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> list_;
    int count_ = 0;
};

// One save, checked for a torn image; the origin of its value.
bool saveOnce(hostProcessor& p, failures& bad, origin* o)
{
    hostStream s;
    if (p.save(s) != Vst3_kResultOk || s.data.size() != 12)
    {
        bad.add("save failed");
        return false;
    }
    float v[3];
    std::memcpy(v, s.data.data(), sizeof v);
    if (!(v[0] == v[1] && v[1] == v[2]))
    {
        bad.add("torn image " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " +
                std::to_string(v[2]));
        return false;
    }
    if (!originOf(v[0], o))
    {
        bad.add("a value nobody set: " + std::to_string(v[0]));
        return false;
    }
    return true;
}

void loadOnce(hostProcessor& p, int32_t j, failures& bad)
{
    const float v = loadValue(j);
    hostStream s(stateImage(v, v, v));
    if (p.load(s) != Vst3_kResultOk)
    {
        bad.add("load failed");
    }
}

// The audio thread: kBlocksPerRound automated blocks; `started` is k just before block k.
void runAudio(hostProcessor& p, std::atomic<int32_t>& started, std::atomic<bool>& done)
{
    for (int32_t k = 1; k <= kBlocksPerRound; ++k)
    {
        const double normalized = static_cast<double>(k) / 8192.0;
        hostParamQueue q0(kIds[0], {{0, normalized}});
        hostParamQueue q1(kIds[1], {{0, normalized}});
        hostParamQueue q2(kIds[2], {{0, normalized}});
        hostParamChanges changes({&q0, &q1, &q2});
        // Every other block (the last included) is a parameter flush of no samples: its two
        // passes follow each other closely, so both can miss the lock to one save.
        hostBlock b(k % 2 == 0 ? 0 : 16, static_cast<uint32_t>(k), changes.changes());
        started.store(k);
        p.process(b.data);
    }
    done.store(true);
}

// After the threads stop: one block that surely gets the lock, then the engine must hold `v`
// for all three parameters, as must the next save.
void expectEngineAt(hostProcessor& p, float v)
{
    hostBlock flush(0);
    p.process(flush.data);
    EXPECT_EQ(p.saved(), (std::array<float, 3>{v, v, v}));
    p.component->vtbl->setActive(p.component, 0);
    p.component->vtbl->setActive(p.component, 1);
    referenceEngine ref;
    ref.set(0, v);
    ref.set(1, v);
    ref.set(2, v);
    ref.activate(48000.0f);
    hostBlock b(64, 99);
    p.process(b.data);
    EXPECT_SAME_SAMPLES(b.out, ref.process(b.in)) << "engine at " << v;
}

} // namespace

TEST(Concurrency, SaveAndLoadWhileProcessing)
{
    hostProcessor p;
    p.start();
    // A known consistent start: three equal values.
    failures bad;
    loadOnce(p, 0, bad);
    expectEngineAt(p, loadValue(0));

    int rounds = 0;
    long loads = 0;
    long saves = 0;
    long automationSeen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (rounds < 4 || (std::chrono::steady_clock::now() < deadline && rounds < 4000))
    {
        const bool withLoads = rounds % 2 == 0;
        ++rounds;
        std::atomic<int32_t> started{0};
        std::atomic<bool> done{false};
        int32_t lastLoad = 0;
        std::thread audio(runAudio, std::ref(p), std::ref(started), std::ref(done));
        if (withLoads)
        {
            // Load, then save twice; see the header for what each save may hold.
            int32_t j = 0;
            while (!done.load())
            {
                j = j % 4000 + 1;
                const int32_t k0 = started.load();
                loadOnce(p, j, bad);
                ++loads;
                origin a{};
                origin b{};
                if (!saveOnce(p, bad, &a) || !saveOnce(p, bad, &b))
                {
                    continue;
                }
                saves += 2;
                const int32_t k1 = started.load();
                if (a.fromLoad ? a.index != j : a.index < k0 || a.index > k1)
                {
                    bad.add("after load " + std::to_string(j) + " (block " + std::to_string(k0) +
                            ") a save holds " + (a.fromLoad ? "load " : "block ") +
                            std::to_string(a.index));
                }
                if (!a.fromLoad && (b.fromLoad || b.index < a.index))
                {
                    bad.add("block " + std::to_string(a.index) + " disappeared: next save holds " +
                            (b.fromLoad ? "load " : "block ") + std::to_string(b.index));
                }
                if (a.fromLoad && (b.fromLoad ? b.index != j : b.index < k0))
                {
                    bad.add("second save after load " + std::to_string(j) + " holds " +
                            (b.fromLoad ? "load " : "block ") + std::to_string(b.index));
                }
                automationSeen += (a.fromLoad ? 0 : 1) + (b.fromLoad ? 0 : 1);
                lastLoad = j;
            }
        }
        else
        {
            // Saves only: the automation they see never goes back.
            origin last{true, -1};
            while (!done.load())
            {
                origin o{};
                if (!saveOnce(p, bad, &o))
                {
                    continue;
                }
                ++saves;
                if (!o.fromLoad)
                {
                    ++automationSeen;
                    if (!last.fromLoad && o.index < last.index)
                    {
                        bad.add("block " + std::to_string(last.index) +
                                " disappeared: a later save holds block " +
                                std::to_string(o.index));
                    }
                    last = o;
                }
                else if (!last.fromLoad)
                {
                    bad.add("a save went back from block " + std::to_string(last.index) +
                            " to a load");
                }
            }
        }
        audio.join();
        if (withLoads)
        {
            // The load made after the last block reaches the engine at the next block.
            const int32_t j = lastLoad % 4000 + 1;
            loadOnce(p, j, bad);
            expectEngineAt(p, loadValue(j));
        }
        else
        {
            // The last block's change reaches the engine even if that block missed the lock.
            expectEngineAt(p, automationValue(kBlocksPerRound));
        }
        if (HasFailure())
        {
            break;
        }
    }
    bad.report();
    RecordProperty("rounds", rounds);
    RecordProperty("loads", static_cast<int>(loads));
    RecordProperty("saves", static_cast<int>(saves));
    RecordProperty("savesHoldingAutomation", static_cast<int>(automationSeen));
    EXPECT_GT(saves, 0);
}

// Saves that overlap: a host's autosave thread and a user's save, or several editors' saves.
// Eight threads start together and each makes 4000 saves, every one into a fresh stream of its
// own; every stream must come back holding exactly the 12 bytes of the image, written in one
// write. A save that wrote through anything but the stream it was given would leave one stream
// empty and another with 24 bytes (or two threads growing one stream at once); under
// ThreadSanitizer the first such overlap is reported as a race.
TEST(Concurrency, OverlappingSavesEachWriteTheirOwnStream)
{
    hostProcessor p;
    p.start();
    const std::vector<uint8_t> image = stateImage(25.0f, 62.5f, 87.5f);
    hostStream loaded(image);
    ASSERT_EQ(p.load(loaded), Vst3_kResultOk);

    constexpr int kThreads = 8;
    constexpr int kSaves = 4000;
    std::atomic<int> ready{0};
    failures bad;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                {
                }
                for (int i = 0; i < kSaves; ++i)
                {
                    hostStream s;
                    const Vst3_tresult result = p.save(s);
                    if (result != Vst3_kResultOk || s.data != image ||
                        s.writeRequests != std::vector<int32_t>{12})
                    {
                        bad.add("save " + std::to_string(i) + ": result " + std::to_string(result) +
                                ", " + std::to_string(s.data.size()) + " bytes in " +
                                std::to_string(s.writeRequests.size()) + " writes");
                    }
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    bad.report();
    EXPECT_EQ(p.saved(), (std::array<float, 3>{25.0f, 62.5f, 87.5f}));
}

// Hosts add and release references from several threads at once. Four threads each take and
// give back 200000 references, through every interface of a processor and of a controller;
// the counts must come out exact (a lost update would leave a count off by some, or free a
// record in use), and the last releases then free both records.
TEST(Concurrency, ReferenceCountsFromSeveralThreads)
{
    hostProcessor p; // holds two references: the creation's and the IAudioProcessor query
    ASSERT_NE(p.audio, nullptr);
    void* obj = nullptr;
    ASSERT_EQ(p.component->vtbl->queryInterface(p.component, hostIds::contextRequirements, &obj),
              Vst3_kResultOk);
    auto* requirements = static_cast<Vst3_IProcessContextRequirements*>(obj);
    Vst3_IPluginFactory3* f = sharedModule().factory3();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->vtbl->createInstance(f, hostIds::controllerClass, hostIds::editController, &obj),
              Vst3_kResultOk);
    auto* controller = static_cast<Vst3_IEditController*>(obj);
    ASSERT_EQ(controller->vtbl->queryInterface(controller, hostIds::midiMapping, &obj),
              Vst3_kResultOk);
    auto* midi = static_cast<Vst3_IMidiMapping*>(obj);

    constexpr int kThreads = 4;
    constexpr int kRounds = 200000;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                {
                }
                for (int i = 0; i < kRounds; ++i)
                {
                    // Each thread adds through one interface and releases through another.
                    switch ((t + i) % 3)
                    {
                    case 0:
                        p.component->vtbl->addRef(p.component);
                        p.audio->vtbl->release(p.audio);
                        break;
                    case 1:
                        p.audio->vtbl->addRef(p.audio);
                        requirements->vtbl->release(requirements);
                        break;
                    default:
                        requirements->vtbl->addRef(requirements);
                        p.component->vtbl->release(p.component);
                        break;
                    }
                    controller->vtbl->addRef(controller);
                    midi->vtbl->release(midi);
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(requirements->vtbl->release(requirements), 2u) << "the processor's count";
    EXPECT_EQ(midi->vtbl->release(midi), 1u) << "the controller's count";
    EXPECT_EQ(controller->vtbl->release(controller), 0u);
}
