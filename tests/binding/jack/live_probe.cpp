// The tests' JACK client: plays a file into vdlive's input, sends MIDI events at chosen frames
// into its MIDI input and records its output, through whatever server JACK_DEFAULT_SERVER
// names. Two clients in one process, a player and a recorder, so that the graph runs
// player -> vdlive -> recorder in one period and has no loop for the server to cut.
//
//     live_probe --target vd-overdrive --frames N [--play IN.f32] [--record OUT.f32]
//                [--midi FRAME:HH,HH,HH ...] [--xruns] [--stall MICROSECONDS] [--twin NAME]
//
// Files are raw little-endian 32-bit floats. Frame 0 is the first frame of the period in which
// the player starts, once every connection stands; the recording's frame 0 is the same frame of
// the server's clock, so that any delay of the graph shows in the recording as an offset.
// The player writes silence beyond the file; MIDI events go out in the period holding their
// frame, at its offset in it. With --xruns, the xruns that the server reported while the probe
// ran are printed as "xruns N". With --stall the player sleeps that long in its first period,
// an overrun on purpose. With --twin, a third client NAME that only copies its input to its
// output takes the target's place in a second path, player -> NAME -> recorder: what the
// server reports of it is what the machine does to a client in that place. Exit 0 when the run is
// done, 1 on a fault (with a line).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct midiOut
{
    uint64_t frame;
    uint8_t bytes[3];
    size_t size;
};

struct probe
{
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* play = nullptr;
    jack_port_t* midi = nullptr;
    jack_port_t* rec = nullptr;
    jack_client_t* twin = nullptr; // --twin: a client that copies, beside the target
    jack_port_t* twinIn = nullptr;
    jack_port_t* twinOut = nullptr;
    jack_port_t* twinRec = nullptr; // the recorder's input from the twin, not recorded
    std::vector<float> input;
    std::vector<float> recording;
    std::vector<midiOut> events;
    uint64_t frames = 0;
    std::atomic<bool> armed{false};
    std::atomic<bool> started{false};
    std::atomic<uint64_t> startTime{0}; // the server's frame time of frame 0
    std::atomic<uint64_t> played{0};
    std::atomic<uint64_t> recorded{0};
    std::atomic<uint32_t> xruns{0};
    size_t nextEvent = 0;
    uint32_t stallMicroseconds = 0; // once, in the first period played
};

int playerProcess(jack_nframes_t n, void* arg)
{
    probe* p = static_cast<probe*>(arg);
    float* out = static_cast<float*>(jack_port_get_buffer(p->play, n));
    void* midi = jack_port_get_buffer(p->midi, n);
    jack_midi_clear_buffer(midi);
    std::memset(out, 0, n * sizeof(float));
    if (!p->armed.load())
    {
        return 0;
    }
    if (!p->started.load())
    {
        p->startTime.store(jack_last_frame_time(p->player));
        p->started.store(true);
        if (p->stallMicroseconds != 0)
        {
            // On purpose, to show that the server reports a client that overruns.
            std::this_thread::sleep_for(std::chrono::microseconds(p->stallMicroseconds));
        }
    }
    const uint64_t at = p->played.load();
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        if (at + i < p->input.size())
        {
            out[i] = p->input[at + i];
        }
    }
    while (p->nextEvent < p->events.size() && p->events[p->nextEvent].frame < at + n)
    {
        const midiOut& e = p->events[p->nextEvent];
        const jack_nframes_t offset = e.frame < at ? 0 : static_cast<jack_nframes_t>(e.frame - at);
        jack_midi_event_write(midi, offset, e.bytes, e.size);
        ++p->nextEvent;
    }
    p->played.store(at + n);
    return 0;
}

int recorderProcess(jack_nframes_t n, void* arg)
{
    probe* p = static_cast<probe*>(arg);
    const float* in = static_cast<const float*>(jack_port_get_buffer(p->rec, n));
    if (!p->started.load())
    {
        return 0;
    }
    const uint64_t now = jack_last_frame_time(p->recorder);
    const uint64_t start = p->startTime.load();
    if (now < start)
    {
        return 0;
    }
    const uint64_t at = now - start;
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        if (at + i < p->recording.size())
        {
            p->recording[at + i] = in[i];
        }
    }
    p->recorded.store(at + n);
    return 0;
}

int twinProcess(jack_nframes_t n, void* arg)
{
    probe* p = static_cast<probe*>(arg);
    const float* in = static_cast<const float*>(jack_port_get_buffer(p->twinIn, n));
    float* out = static_cast<float*>(jack_port_get_buffer(p->twinOut, n));
    std::memcpy(out, in, n * sizeof(float));
    return 0;
}

int onXrun(void* arg)
{
    static_cast<probe*>(arg)->xruns.fetch_add(1);
    return 0;
}

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "live_probe: %s %s\n", what, detail.c_str());
    std::exit(1);
}

bool parseMidi(const std::string& text, midiOut* e)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
    {
        return false;
    }
    e->frame = std::strtoull(text.substr(0, colon).c_str(), nullptr, 10);
    e->size = 0;
    size_t at = colon + 1;
    while (at < text.size() && e->size < 3)
    {
        e->bytes[e->size++] = static_cast<uint8_t>(std::strtoul(text.c_str() + at, nullptr, 16));
        const size_t comma = text.find(',', at);
        at = comma == std::string::npos ? text.size() : comma + 1;
    }
    return e->size > 0;
}

// Connects a -> b, waiting for b's client to appear (vdlive may still be starting).
void connectWhenThere(jack_client_t* client, const std::string& a, const std::string& b)
{
    for (int tries = 0; tries < 600; ++tries)
    {
        if (jack_port_by_name(client, a.c_str()) != nullptr &&
            jack_port_by_name(client, b.c_str()) != nullptr)
        {
            const int rc = jack_connect(client, a.c_str(), b.c_str());
            if (rc == 0 || rc == EEXIST)
            {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fail("cannot connect", a + " to " + b);
}

} // namespace

int main(int argc, char** argv)
{
    probe p;
    std::string target = "vd-overdrive";
    std::string playPath;
    std::string recordPath;
    bool reportXruns = false;
    std::string twinName;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string
        {
            if (i + 1 >= argc)
            {
                fail("missing value for", arg);
            }
            return argv[++i];
        };
        if (arg == "--target")
        {
            target = next();
        }
        else if (arg == "--frames")
        {
            p.frames = std::strtoull(next().c_str(), nullptr, 10);
        }
        else if (arg == "--play")
        {
            playPath = next();
        }
        else if (arg == "--record")
        {
            recordPath = next();
        }
        else if (arg == "--midi")
        {
            midiOut e = {};
            const std::string text = next();
            if (!parseMidi(text, &e))
            {
                fail("bad MIDI event", text);
            }
            p.events.push_back(e);
        }
        else if (arg == "--stall")
        {
            p.stallMicroseconds = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
        }
        else if (arg == "--twin")
        {
            twinName = next();
        }
        else if (arg == "--xruns")
        {
            reportXruns = true;
        }
        else
        {
            fail("unknown option", arg);
        }
    }
    if (!playPath.empty())
    {
        FILE* f = std::fopen(playPath.c_str(), "rb");
        if (f == nullptr)
        {
            fail("cannot read", playPath);
        }
        float block[4096];
        size_t n = 0;
        while ((n = std::fread(block, sizeof(float), 4096, f)) > 0)
        {
            p.input.insert(p.input.end(), block, block + n);
        }
        std::fclose(f);
    }
    for (size_t i = 1; i < p.events.size(); ++i)
    {
        if (p.events[i].frame < p.events[i - 1].frame)
        {
            fail("MIDI events out of order", "");
        }
    }
    p.recording.assign(p.frames, 0.0f);

    jack_status_t status = {};
    p.player = jack_client_open("vd-probe-play", JackNoStartServer, &status);
    p.recorder = jack_client_open("vd-probe-rec", JackNoStartServer, &status);
    if (p.player == nullptr || p.recorder == nullptr)
    {
        fail("no JACK server", "");
    }
    p.play = jack_port_register(p.player, "play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    p.midi = jack_port_register(p.player, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    p.rec = jack_port_register(p.recorder, "rec", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(p.player, playerProcess, &p);
    jack_set_process_callback(p.recorder, recorderProcess, &p);
    jack_set_xrun_callback(p.player, onXrun, &p);
    if (!twinName.empty())
    {
        p.twin = jack_client_open(twinName.c_str(), JackNoStartServer, &status);
        if (p.twin == nullptr)
        {
            fail("cannot open the twin", twinName);
        }
        p.twinIn = jack_port_register(p.twin, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        p.twinOut = jack_port_register(p.twin, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        p.twinRec =
            jack_port_register(p.recorder, "twin", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(p.twin, twinProcess, &p);
    }
    if (jack_activate(p.player) != 0 || jack_activate(p.recorder) != 0 ||
        (p.twin != nullptr && jack_activate(p.twin) != 0))
    {
        fail("cannot activate", "");
    }
    connectWhenThere(p.player, "vd-probe-play:play", target + ":in");
    connectWhenThere(p.player, "vd-probe-play:midi", target + ":midi_in");
    connectWhenThere(p.player, target + ":out", "vd-probe-rec:rec");
    if (p.twin != nullptr)
    {
        connectWhenThere(p.player, "vd-probe-play:play", twinName + ":in");
        connectWhenThere(p.player, twinName + ":out", "vd-probe-rec:twin");
    }
    // The server has made the connections when they are listed; a few periods more for the
    // new graph to run.
    const std::string ins = target + ":in";
    const std::string outs = target + ":out";
    for (int tries = 0; !(jack_port_connected_to(p.play, ins.c_str()) != 0 &&
                          jack_port_connected_to(p.rec, outs.c_str()) != 0);
         ++tries)
    {
        if (tries > 600)
        {
            fail("the connections never showed", "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.armed.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (p.recorded.load() < p.frames)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            fail("timed out", "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    jack_deactivate(p.recorder);
    jack_deactivate(p.player);
    if (p.twin != nullptr)
    {
        jack_deactivate(p.twin);
        jack_client_close(p.twin);
    }
    if (!recordPath.empty())
    {
        FILE* f = std::fopen(recordPath.c_str(), "wb");
        if (f == nullptr ||
            std::fwrite(p.recording.data(), sizeof(float), p.recording.size(), f) !=
                p.recording.size() ||
            std::fclose(f) != 0)
        {
            fail("cannot write", recordPath);
        }
    }
    if (reportXruns)
    {
        std::printf("xruns %u\n", p.xruns.load());
    }
    jack_client_close(p.recorder);
    jack_client_close(p.player);
    return 0;
}
