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

echo "Demo audio:"
for f in "$out"/*.wav; do echo "  $(realpath "$f")"; done
