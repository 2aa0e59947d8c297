-- A render in Ardour 7's headless Lua session tool, for scripts/test-hosts.sh:
--
--   ardour7-lua ardour-render.lua plugin=NAME kind=effect|instrument session=DIR out=DIR
--       seconds=S [tone=FROM:TO] [note=NOTE:FROM:TO]... [param=INDEX:VALUE]...
--
-- One track on Ardour's dummy backend: the "Torvo Test Source" (torvo-test-source.lua, a 441 Hz
-- tone at -12 dBFS and up to three MIDI notes at fixed transport times, in seconds) feeds the
-- plug-in: an effect on an audio track, an instrument as a MIDI track's instrument. PARAM sets
-- one of the plug-in's parameters (normalised 0..1) before the export. The master bus from 0 to
-- S seconds goes to OUT/NAME.wav (WAV at the session's rate, 48 kHz).
--
-- Arguments are key=value: ardour7-lua would take a negative number for an option of its own.
-- The script ends with os.exit, its status telling whether the export was made: the process
-- then ends with the session and its plug-ins still open, as a render script that reports its
-- own status ends it. (Left to run out, ardour7-lua closes the session before it exits.) The
-- audio engine is left running too: exit() destroys Ardour 7.3's tempo map while the engine's
-- threads still run plug-ins, and a plug-in that went on asking for the time would crash Ardour
-- inside its own callback (Session::vst_callback, TempoMap::metric_at). The plug-ins stop
-- calling the host when the exit starts, before Ardour's own teardown.

local function say(...) print(...); io.stdout:flush() end

local function parse(args)
  local o = { notes = {}, params = {} }
  for _, a in ipairs(args) do
    local key, value = a:match("^(%w+)=(.*)$")
    assert(key, "not key=value: " .. a)
    if key == "note" then
      local n, from, to = value:match("^(%d+):([%d.]+):([%d.]+)$")
      assert(n, "not NOTE:FROM:TO: " .. value)
      o.notes[#o.notes + 1] = { tonumber(n), tonumber(from), tonumber(to) }
    elseif key == "param" then
      local i, v = value:match("^(%d+):([%d.]+)$")
      assert(i, "not INDEX:VALUE: " .. value)
      o.params[#o.params + 1] = { tonumber(i), tonumber(v) }
    elseif key == "tone" then
      local from, to = value:match("^([%d.]+):([%d.]+)$")
      assert(from, "not FROM:TO: " .. value)
      o.toneFrom, o.toneTo = tonumber(from), tonumber(to)
    else
      o[key] = value
    end
  end
  for _, k in ipairs({ "plugin", "kind", "session", "out", "seconds" }) do assert(o[k], "missing " .. k .. "=") end
  assert(#o.notes <= 3, "at most three notes")
  return o
end

local function render(o)
  local rate = 48000
  local backend = AudioEngine:set_backend("None (Dummy)", "", "")
  assert(backend, "no dummy backend")
  backend:set_device_name("Silence")
  backend:set_sample_rate(rate)
  backend:set_buffer_size(1024)
  assert(AudioEngine:start(false) == 0, "the audio engine did not start")
  assert(create_session(o.session, "torvo", rate), "no session made in " .. o.session)

  local source = ARDOUR.LuaAPI.new_luaproc(Session, "Torvo Test Source")
  assert(not source:isnil(), "no Torvo Test Source (torvo-test-source.lua not in Ardour's script folder)")
  ARDOUR.LuaAPI.set_processor_param(source, 0, o.toneFrom or 0)
  ARDOUR.LuaAPI.set_processor_param(source, 1, o.toneTo or 0)
  for k, note in ipairs(o.notes) do
    for j = 1, 3 do ARDOUR.LuaAPI.set_processor_param(source, 3 * k + j - 2, note[j]) end
  end

  local track, plugin
  if o.kind == "instrument" then
    local info = ARDOUR.LuaAPI.new_plugin_info(o.plugin, ARDOUR.PluginType.LXVST)
    assert(not info:isnil(), "Ardour knows no VST plug-in " .. o.plugin)
    -- Strict I/O off: Ardour 7.3 otherwise races on "Port already exists" with an instrument.
    local midi, audio = ARDOUR.DataType("midi"), ARDOUR.DataType("audio")
    track = Session:new_midi_track(ARDOUR.ChanCount(midi, 1), ARDOUR.ChanCount(audio, 2), false, info, nil, nil, 1,
      o.plugin, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
    assert(track, "no MIDI track")
    plugin = track:nth_plugin(0)
    assert(track:add_processor_by_index(source, 0, nil, true) == 0, "the test source was not added")
  else
    plugin = ARDOUR.LuaAPI.new_plugin(Session, o.plugin, ARDOUR.PluginType.LXVST, "")
    assert(not plugin:isnil(), "Ardour knows no VST plug-in " .. o.plugin)
    track = Session:new_audio_track(2, 2, nil, 1, o.plugin, ARDOUR.PresentationInfo.max_order,
      ARDOUR.TrackMode.Normal, true, false):front()
    assert(track, "no audio track")
    -- The test source adds a MIDI stream to an audio track.
    track:set_strict_io(false)
    assert(track:add_processor_by_index(source, 0, nil, true) == 0, "the test source was not added")
    assert(track:add_processor_by_index(plugin, 1, nil, true) == 0, o.plugin .. " was not added")
  end
  assert(not plugin:isnil() and plugin:display_name() == o.plugin, o.plugin .. " is not on the track")
  for _, p in ipairs(o.params) do
    assert(ARDOUR.LuaAPI.set_processor_param(plugin, p[1], p[2]), "parameter " .. p[1] .. " not set")
  end
  local chain, i = {}, 0
  while not track:nth_processor(i):isnil() do chain[#chain + 1] = track:nth_processor(i):display_name(); i = i + 1 end
  say("track: " .. table.concat(chain, " > "))

  local export = Session:simple_export()
  export:set_name(o.plugin)
  export:set_folder(o.out)
  export:set_range(0, math.floor(tonumber(o.seconds) * rate))
  -- "WAV @ session-rate", one of the presets Ardour ships.
  assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
  assert(export:check_outputs(), "nothing to export")
  assert(export:run_export(), "the export failed")
  say("exported " .. o.out .. "/" .. o.plugin .. ".wav")
end

local ok, failure = pcall(function() render(parse(arg)) end)
if not ok then say("render failed: " .. tostring(failure)) end
os.exit(ok and 0 or 1)
