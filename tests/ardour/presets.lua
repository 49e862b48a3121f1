-- Lists what Ardour makes of the plug-in's presets, for scripts/ardour-check.sh: every preset it
-- finds for the plug-in, and the three parameter values after loading each. Run by ardour7-lua
-- with the .vstpreset files in the VST 3 preset folder below HOME, or with the LV2 bundle (whose
-- presets it describes) on LV2_PATH; from the environment:
--   VD_SESSION_DIR, VD_SESSION_NAME  where to create a scratch session (the folder must not exist)
--   VD_PLUGIN                        the VST 3 class name (found through VST3_PATH) or LV2 URI
--   VD_PLUGIN_TYPE                   VST3 (when unset) or LV2
-- Prints "vd-preset: LABEL|VALUE0|VALUE1|VALUE2" per preset (plain values), then
-- "vd-presets: ok".

local function env(name)
  local v = os.getenv(name)
  assert(v ~= nil and v ~= "", name .. " is not set")
  return v
end

local plugin_type = os.getenv("VD_PLUGIN_TYPE") or "VST3"
assert(plugin_type == "VST3" or plugin_type == "LV2", "VD_PLUGIN_TYPE is VST3 or LV2")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Silence")
backend:set_sample_rate(48000)
backend:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the audio engine did not start")

local session = create_session(env("VD_SESSION_DIR"), env("VD_SESSION_NAME"), 48000)
assert(session, "cannot create the session")
local track = session:new_audio_track(1, 1, nil, 1, "vd", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
-- From here on the plug-in runs inside the tool: scripts/ardour-check.sh never retries a crash
-- that comes after this line.
print("vd-lua: loading the plug-in")
io.stdout:flush()
local proc = ARDOUR.LuaAPI.new_plugin(session, env("VD_PLUGIN"), ARDOUR.PluginType[plugin_type], "")
assert(not proc:isnil(), "Ardour does not know the " .. plugin_type .. " plug-in")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in to the track")
local plugin = proc:to_insert():plugin(0)

for preset in plugin:get_info():get_presets(false):iter() do
  assert(preset.valid, "Ardour finds the preset " .. preset.label .. " invalid")
  assert(plugin:load_preset(preset), "Ardour cannot load the preset " .. preset.label)
  local values = {}
  for i = 0, 2 do
    values[#values + 1] = string.format("%.6f", ARDOUR.LuaAPI.get_processor_param(proc, i, true))
  end
  print("vd-preset: " .. preset.label .. "|" .. table.concat(values, "|"))
end

close_session()
print("vd-presets: ok")
