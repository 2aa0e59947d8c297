#!/usr/bin/env bash
# The release build's six plug-ins in real Linux hosts (Debian's qtractor and ardour packages,
# installed when missing):
#   - Qtractor's plug-in scanner lists each with exit status 0 and the name, audio and MIDI
#     inputs and outputs, parameters, editor flag and unique ID the plug-in declares (as the
#     headless host reads them from its AEffect record);
#   - Ardour's scanner accepts each ("Found Plugin", a cache entry with the declared counts);
#   - ardour7-lua, on Ardour's dummy backend, renders TorvoSpindra from MIDI notes and
#     TorvoCrusher, TorvoTrigger and TorvoGate on a test tone (the last two with the notes they
#     work from) to WAV files of the master bus, each showing the plug-in at work, and exits 0.
# Builds what it needs in build/ (the tree scripts/test.sh builds; nothing is rebuilt after it).
# Every host runs with a private HOME and XDG folders under build/hosts/ (made anew each run and
# kept afterwards with the logs and WAV files), no DISPLAY, no JACK server, and under a timeout.
# Fails when any check fails; the last line sums up.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$(date +%s)

bash scripts/install-deps.sh --tests --hosts

jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
plugins=(TorvoVirusTi TorvoMorvane TorvoSpindra TorvoCrusher TorvoTrigger TorvoGate)
# The same configuration as scripts/test.sh's release build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVO_BUILD_TESTS=ON -DTORVO_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$jobs" --target "${plugins[@]}" torvo-host torvo-wav-levels

vst="$root/build/vst"
host="$root/build/tools/host/torvo-host"
levels="$root/build/tests/torvo-wav-levels"
qtractor_scan=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
ardour_scan=/usr/lib/ardour7/ardour-vst-scanner

work="$root/build/hosts"
rm -rf "$work"
mkdir -p "$work"/{home,cache,config,data,state,runtime,logs,sessions,wav}
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
# Headless, as a render on a server runs.
unset DISPLAY WAYLAND_DISPLAY
# The Virus plug-ins open MIDI clients as they load: on a server that does not exist, so they
# neither start one nor attach to anyone else's (they then find no ports, and say so).
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="torvo-hosts-none-$$"

echo "== hosts: $(dpkg-query -W -f='${Package} ${Version}, ' qtractor ardour | sed 's/, $//')"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_bounded SECONDS LOG COMMAND...: runs the command with its output in LOG and its standard
# input from the file $input (none when empty); leaves its exit status in $status.
status=0
input=""
run_bounded() {
  local seconds=$1 log=$2
  shift 2
  status=0
  # The braces take bash's own "Aborted" line: explain (below) says it better.
  { timeout -k 10 "$seconds" "$@" >"$log" 2>&1 <"${input:-/dev/null}"; } 2>/dev/null || status=$?
}

# What an exit status and the log say went wrong, for the lines below.
explain() {
  local code=$1 log=$2 text
  case "$code" in
    124 | 137) text="timed out (killed)" ;;
    134) text="aborted (SIGABRT)" ;;
    139) text="crashed (SIGSEGV)" ;;
    *) if [ "$code" -gt 128 ]; then text="ended by signal $((code - 128))"; else text="exit status $code"; fi ;;
  esac
  if grep -q "terminate called without an active exception" "$log"; then
    text="$text in std::terminate without an exception: what destroying a joinable std::thread does, as a library's static destructors do when the host unloads it or exits with an instance still open"
  fi
  echo "$text"
}

show_log() {
  echo "  --- last lines of $1"
  grep -v "Ignored format\|^$" "$1" | tail -n 12 | sed 's/^/  | /'
}

# What each plug-in declares, read from its AEffect record by the headless host.
declare -A name inputs outputs params editor synth uid
for p in "${plugins[@]}"; do
  log="$work/logs/info-$p.log"
  run_bounded 60 "$log" "$host" info "$vst/$p.so"
  if [ "$status" -ne 0 ]; then
    fail "torvo-host info $p: $(explain "$status" "$log")"
    show_log "$log"
    continue
  fi
  name[$p]=$(sed -n 's/^name: //p' "$log")
  inputs[$p]=$(sed -n 's/^inputs: \([0-9]*\), outputs: .*/\1/p' "$log")
  outputs[$p]=$(sed -n 's/^inputs: [0-9]*, outputs: \([0-9]*\).*/\1/p' "$log")
  params[$p]=$(sed -n 's/^parameters: //p' "$log")
  editor[$p]=0
  grep -q '^flags: .* editor' "$log" && editor[$p]=1
  synth[$p]=0
  grep -q '^flags: .* synth' "$log" && synth[$p]=1
  # Memory order in the record; hosts show the 32-bit number.
  read -r b0 b1 b2 b3 < <(sed -n 's/^unique id: //p' "$log")
  uid[$p]=$((16#$b3$b2$b1$b0))
done

echo "== Qtractor's plug-in scanner"
qtractor_ok=0
for p in "${plugins[@]}"; do
  log="$work/logs/qtractor-$p.log"
  # The scanner reads one "VST:path" line per library to scan.
  input="$work/logs/qtractor-$p.in"
  echo "VST:$vst/$p.so" >"$input"
  QT_QPA_PLATFORM=offscreen run_bounded 60 "$log" "$qtractor_scan"
  input=""
  if [ "$status" -ne 0 ]; then
    fail "Qtractor $p: $(explain "$status" "$log")"
    show_log "$log"
    continue
  fi
  lines=$(grep -c '^VST|' "$log" || true)
  if [ "$lines" -ne 1 ]; then
    fail "Qtractor $p: $lines entries listed instead of 1"
    show_log "$log"
    continue
  fi
  # VST|name|audio ins:outs|MIDI ins:outs|parameters:outputs|flags|path|index|ID
  IFS='|' read -r _ q_name q_audio q_midi q_params q_flags q_path q_index q_id < <(grep '^VST|' "$log")
  wrong=()
  [ "$q_name" = "${name[$p]:-}" ] || wrong+=("name $q_name, declared ${name[$p]:-?}")
  [ "$q_audio" = "${inputs[$p]:-}:${outputs[$p]:-}" ] || wrong+=("audio $q_audio, declared ${inputs[$p]:-?}:${outputs[$p]:-?}")
  # Every plug-in answers effCanDo "receiveVstMidiEvent" and "sendVstMidiEvent".
  [ "$q_midi" = "1:1" ] || wrong+=("MIDI $q_midi, declared 1:1")
  [ "$q_params" = "${params[$p]:-}:0" ] || wrong+=("parameters $q_params, declared ${params[$p]:-?}:0")
  q_gui=0
  case ",$q_flags," in *,GUI,*) q_gui=1 ;; esac
  [ "$q_gui" = "${editor[$p]:-}" ] || wrong+=("flags $q_flags, editor declared ${editor[$p]:-?}")
  [ "$q_path" = "$vst/$p.so" ] && [ "$q_index" = 0 ] || wrong+=("path $q_path index $q_index")
  [[ $q_id =~ ^0x[0-9a-fA-F]+$ ]] && [ -n "${uid[$p]:-}" ] && [ "$((q_id))" -eq "${uid[$p]}" ] || wrong+=("ID $q_id, declared $(printf '0x%x' "${uid[$p]:-0}")")
  if [ ${#wrong[@]} -gt 0 ]; then
    fail "Qtractor $p lists what the plug-in does not declare: $(IFS=';'; echo "${wrong[*]}")"
    continue
  fi
  echo "ok: Qtractor lists $p: audio $q_audio, MIDI $q_midi, parameters $q_params, $q_flags"
  qtractor_ok=$((qtractor_ok + 1))
done

echo "== Ardour's VST scanner"
# ardour7-lua takes a scan only when its cache file is newer, in whole seconds, than the library.
newest=$(stat -c %Y "$vst"/*.so | sort -n | tail -n 1)
while [ "$(date +%s)" -le "$newest" ]; do sleep 0.2; done
# field NAME: an attribute of the scanner's <VST2Info> entry in $entry.
field() { sed -n "s/.* $1=\"\([^\"]*\)\".*/\1/p" <<<"$entry"; }
ardour_ok=0
for p in "${plugins[@]}"; do
  log="$work/logs/ardour-scan-$p.log"
  LD_LIBRARY_PATH=/usr/lib/ardour7 run_bounded 60 "$log" "$ardour_scan" -f -v "$vst/$p.so"
  # The scanner's status is 0 even when the scan failed: what it printed tells.
  if [ "$status" -ne 0 ] || ! grep -q "Found Plugin" "$log"; then
    fail "Ardour's scanner does not accept $p: $(explain "$status" "$log")"
    show_log "$log"
    continue
  fi
  cache="$XDG_CACHE_HOME/ardour7/vst/$(printf '%s' "$vst/$p.so" | sha1sum | cut -d' ' -f1)-x64.v2i"
  entry=$(grep -o '<VST2Info [^>]*>' "$log" | head -n 1)
  declared="${inputs[$p]:-?}:${outputs[$p]:-?} instrument ${synth[$p]:-?} editor ${editor[$p]:-?}"
  seen="$(field n_inputs):$(field n_outputs) instrument $(field is_instrument) editor $(field has_editor)"
  if [ ! -f "$cache" ]; then
    fail "Ardour's scanner wrote no cache for $p ($cache)"
  elif [ "$seen" != "$declared" ]; then
    fail "Ardour's scanner found $p as $seen, declared $declared"
  else
    echo "ok: Ardour's scanner accepts $p: audio $seen"
    ardour_ok=$((ardour_ok + 1))
  fi
done

echo "== ardour7-lua renders"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
cp tests/hosts/torvo-test-source.lua "$XDG_CONFIG_HOME/ardour7/scripts/"
# plug-in | kind | render arguments (tests/hosts/ardour-render.lua; times in seconds) | checks of
# the WAV's peak within stretches of it: FROM:TO>DB louder than DB dBFS, FROM:TO<DB quieter. The
# tone is -12 dBFS; Ardour's export dithers, so its silence measures about -84 dBFS. Ardour's
# sessions start at 120 BPM, which the notes' slices and gate cycles follow.
renders=(
  # Silent until its first note, sounding with its chord.
  "TorvoSpindra|instrument|note=57:0.5:1.5 note=60:0.5:1.5 note=64:0.5:2|0:0.45<-60 0.6:1.4>-30"
  # Clip at 0 limits every held value to -30 dBFS: the tone comes out 18 dB lower.
  "TorvoCrusher|effect|tone=0.2:2.8 param=0:0|0:0.15<-60 0.3:2.7>-36 0.3:2.7<-24"
  # The tone stops at 1 s; note 44 took a quarter-beat slice of it at 0.8 s, which repeats
  # until the note-off at 2 s; then the silence passes through.
  "TorvoTrigger|effect|tone=0.2:1 note=44:0.8:2|0.3:0.7>-20 1.1:1.9>-20 2.1:3<-60"
  # Note 68 gates in one-beat cycles from 0.5 s, open for the first half of each: closed from
  # 0.75 s to 1 s, open from 1 s; after the note-off at 2.5 s the tone passes again.
  "TorvoGate|effect|tone=0.2:2.8 note=68:0.5:2.5|0.3:0.45>-20 0.8:0.95<-60 1.05:1.2>-20 2.6:2.75>-20"
)
rendered=0
for row in "${renders[@]}"; do
  IFS='|' read -r p kind arguments checks <<<"$row"
  log="$work/logs/ardour-lua-$p.log"
  wav="$work/wav/$p.wav"
  # shellcheck disable=SC2086
  LXVST_PATH="$vst" run_bounded 120 "$log" ardour7-lua "$root/tests/hosts/ardour-render.lua" \
    plugin="$p" kind="$kind" session="$work/sessions/$p" out="$work/wav" seconds=3 $arguments
  if ! grep -q "^exported " "$log" || [ ! -f "$wav" ]; then
    fail "ardour7-lua did not render $p: $(explain "$status" "$log")"
    show_log "$log"
    continue
  fi
  ranges=()
  for check in $checks; do ranges+=("${check%[<>]*}"); done
  if ! measured=$("$levels" "$wav" "${ranges[@]}" 2>&1); then
    fail "$p.wav: $measured"
    continue
  fi
  wrong=()
  for check in $checks; do
    range=${check%[<>]*}
    limit=${check##*[<>]}
    level=$(awk -v r="$range" '$1 == r { print $2; exit }' <<<"$measured")
    if [[ $check == *">"* ]]; then
      awk -v l="$level" -v m="$limit" 'BEGIN { exit !(l != "-inf" && l + 0 > m + 0) }' || wrong+=("$range s at $level dBFS, not above $limit")
    else
      awk -v l="$level" -v m="$limit" 'BEGIN { exit !(l == "-inf" || l + 0 < m + 0) }' || wrong+=("$range s at $level dBFS, not below $limit")
    fi
  done
  peak=$(awk '$1 == "all" { print $2 }' <<<"$measured")
  if awk -v l="$peak" 'BEGIN { exit !(l == "-inf" || l + 0 < -60) }'; then
    fail "ardour7-lua rendered $p silent: peak $peak dBFS"
  elif [ ${#wrong[@]} -gt 0 ]; then
    fail "ardour7-lua rendered $p (peak $peak dBFS) without its work in it: $(IFS=';'; echo "${wrong[*]}")"
  elif [ "$status" -ne 0 ]; then
    fail "ardour7-lua rendered $p (peak $peak dBFS), then ended: $(explain "$status" "$log")"
    show_log "$log"
  else
    stretches=$(awk '$1 != "frames" && $1 != "all" && !seen[$1]++ { printf "%s%s s: %s", n++ ? ", " : "", $1, $2 }' <<<"$measured")
    echo "ok: ardour7-lua renders $p, peak $peak dBFS ($stretches), exit status 0"
    rendered=$((rendered + 1))
  fi
done

echo "host tests: $(($(date +%s) - started)) s; logs, sessions and WAV files in $work"
echo "Qtractor lists $qtractor_ok of ${#plugins[@]}, Ardour accepts $ardour_ok of ${#plugins[@]}," \
  "Ardour renders $rendered of ${#renders[@]} and exits 0"
[ "$failures" -eq 0 ]
