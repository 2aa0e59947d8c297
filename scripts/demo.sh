#!/usr/bin/env bash
# Installs what is missing, builds the deliverables into build/vst/ and renders a demo
# through the headless host into out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVO_BUILD_TESTS=OFF -DTORVO_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"

host=build/tools/host/torvo-host
out=out/demo
mkdir -p "$out"

echo
for so in build/vst/*.so; do
  echo "== $so"
  "$host" info "$so" | head -n 4
done
echo

# Eighth-note chords at 120 BPM; the gate and the repeat follow notes that pick their
# lengths in beats.
"$host" render build/vst/TorvoGate.so "$out/gate.wav" --test-signal 8 --tempo 120 \
  --note 0:68:100:2 --note 2:60:100:2 --note 4:52:100:2 --note 6:44:100:2 >/dev/null
"$host" render build/vst/TorvoTrigger.so "$out/trigger.wav" --test-signal 8 --tempo 120 \
  --note 1:52:100:1 --note 3:44:100:1 --note 5:40:100:0.5 --note 6:68:100:1.5 >/dev/null
"$host" render build/vst/TorvoCrusher.so "$out/crusher.wav" --test-signal 8 \
  --param 1=0.3 --param 2=0.4 --param 3=0.6 --param 4=0.8 >/dev/null

# TorvoSpindra: four chords, then a mono line gliding between overlapping notes, over an
# echo of a dotted eighth at 120 BPM (Delay.Clock 3/16) and an LFO on the filter in eighths.
"$host" render build/vst/TorvoSpindra.so "$out/spindra.wav" --seconds 11 --tempo 120 \
  --param 29=0.62 --param 26=0.35 --param 28=0.4 \
  --param 2=0.004 --param 3=0.35 --param 4=0.6 --param 5=0.08 \
  --param 24=0.45 --param 25=0.35 --param 13=0.65 --param 10=0.3 --param 11=0.2 \
  --param 20=0.5 --param 21=0.35 --param 32=0.48 --param 33=0.12 \
  --note 0:57:100:0.9 --note 0:60:100:0.9 --note 0:64:100:0.9 \
  --note 1:53:100:0.9 --note 1:57:100:0.9 --note 1:60:100:0.9 \
  --note 2:48:100:0.9 --note 2:55:100:0.9 --note 2:64:100:0.9 \
  --note 3:55:100:1.2 --note 3:59:100:1.2 --note 3:62:100:1.2 \
  --param-at 4.5:1=1 --param-at 4.5:48=0.15 \
  --note 4.5:45:100:0.6 --note 5:57:100:0.6 --note 5.5:60:100:0.6 --note 6:64:100:0.35 \
  --note 6.25:62:100:0.35 --note 6.5:60:100:0.6 --note 7:57:100:0.6 --note 7.5:52:100:1.2 >/dev/null

echo "Demo audio:"
for f in "$out"/*.wav; do echo "  $(realpath "$f")"; done
