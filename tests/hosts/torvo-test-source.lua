-- Ardour Lua DSP for scripts/test-hosts.sh (copied into Ardour's script folder of the run):
-- a 441 Hz tone at -12 dBFS on two channels between two transport times, and up to three MIDI
-- notes (velocity 100), each on and off at transport times; all times in seconds. Tone and notes
-- follow the transport's position and sound only while it rolls, so an export (which rolls the
-- transport over its range, after a warm-up with the transport stopped) gets them at the same
-- samples every time.
ardour {
	["type"]    = "dsp",
	name        = "Torvo Test Source",
	category    = "Utility",
	license     = "MIT",
	author      = "Torvo",
	description = [[A test tone and up to three MIDI notes at fixed times of the transport, for the host tests.]]
}

function dsp_ioconfig ()
	return { { audio_in = 0, audio_out = 2, midi_out = 1 } }
end

function dsp_params ()
	local p = {
		{ ["type"] = "input", name = "Tone from", min = 0, max = 60, default = 0, unit = "s" },
		{ ["type"] = "input", name = "Tone to", min = 0, max = 60, default = 0, unit = "s" },
	}
	for i = 1, 3 do
		-- Note -1: none.
		p[#p + 1] = { ["type"] = "input", name = "Note " .. i, min = -1, max = 127, default = -1, integer = true }
		p[#p + 1] = { ["type"] = "input", name = "Note " .. i .. " from", min = 0, max = 60, default = 0, unit = "s" }
		p[#p + 1] = { ["type"] = "input", name = "Note " .. i .. " to", min = 0, max = 60, default = 0, unit = "s" }
	end
	return p
end

local rate = 48000
local phase = 0
function dsp_init (r) rate = r end

function dsp_run (_, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	local rolling = Session:transport_rolling ()
	local pos = Session:transport_sample ()
	local toneFrom = ctrl[1] * rate
	local toneTo = ctrl[2] * rate
	local a = {}
	for s = 1, n_samples do
		local t = pos + s - 1
		if rolling and t >= toneFrom and t < toneTo then
			a[s] = 0.25 * math.sin (phase)
		else
			a[s] = 0
		end
		phase = (phase + 2 * math.pi * 441 / rate) % (2 * math.pi)
	end
	for c = 1, #outs do
		outs[c]:set_table (a, n_samples)
	end
	if not rolling then return end
	local events = {}
	for i = 0, 2 do
		local note = math.floor (ctrl[3 + 3 * i])
		if note >= 0 then
			local on = math.floor (ctrl[4 + 3 * i] * rate)
			local off = math.floor (ctrl[5 + 3 * i] * rate)
			if on >= pos and on < pos + n_samples then
				events[#events + 1] = { time = on - pos + 1, data = { 0x90, note, 100 } }
			end
			if off >= pos and off < pos + n_samples then
				events[#events + 1] = { time = off - pos + 1, data = { 0x80, note, 0 } }
			end
		end
	end
	-- A MIDI buffer holds its events in time order.
	table.sort (events, function (x, y) return x.time < y.time end)
	for i, e in ipairs (events) do midiout[i] = e end
end
