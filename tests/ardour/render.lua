-- Builds an Ardour session with one mono track running the plug-in, for scripts/ardour-check.sh.
-- Run by ardour7-lua (Ardour's headless Lua session tool); everything comes from the
-- environment:
--   VD_SESSION_DIR, VD_SESSION_NAME  where to create the session (the folder must not exist)
--   VD_RATE                          sample rate in Hz
--   VD_RECORD_SECONDS                how long to record (the tool cannot import audio, so the
--                                    check records silence and then puts its input in the take)
--   VD_PLUGIN                        the plug-in's class name, found through VST3_PATH
--   VD_PARAMS                        plain parameter values by index, "50,25,75"
-- The track has one input and one output so that no pan law scales the signal. Prints
-- "vd-render: ok" as its last line when the session is saved.

local function env(name)
  local v = os.getenv(name)
  assert(v ~= nil and v ~= "", name .. " is not set")
  return v
end

local dir = env("VD_SESSION_DIR")
local name = env("VD_SESSION_NAME")
local rate = tonumber(env("VD_RATE"))
local seconds = tonumber(env("VD_RECORD_SECONDS"))
local plugin_name = env("VD_PLUGIN")
local values = {}
for v in string.gmatch(env("VD_PARAMS"), "[^,]+") do
  values[#values + 1] = tonumber(v)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Silence")
backend:set_sample_rate(rate)
backend:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the audio engine did not start")

local session = create_session(dir, name, rate)
assert(session, "cannot create the session in " .. dir)

local track = session:new_audio_track(1, 1, nil, 1, "vd", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
-- From here on the plug-in runs inside the tool: scripts/ardour-check.sh never retries a crash
-- that comes after this line.
print("vd-lua: loading the plug-in")
io.stdout:flush()
local plugin = ARDOUR.LuaAPI.new_plugin(session, plugin_name, ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "Ardour does not know the VST 3 plug-in \"" .. plugin_name .. "\"")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot add the plug-in to the track")
for i, v in ipairs(values) do
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, i - 1, v), "cannot set parameter " .. (i - 1))
end

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
session:maybe_enable_record(false)
session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)

session:save_state("", false, false, false, false, false)
close_session()
print("vd-render: ok")
