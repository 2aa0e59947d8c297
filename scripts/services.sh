# Sourced by the test scripts: the servers the tests need, started in the background and
# stopped by their PIDs (also when a test fails).
#   jack_namespace_flags  the unshare flags that give a private /dev/shm here, or false
#   run_jackd NAME, stop_jack  one JACK server with the dummy driver (scripts/with-jack-server.sh
#                starts one for each test that opens JACK clients)
#   free_jack_slots PREFIX  the registry slots of killed servers whose names start with PREFIX
#   start_xvfb   an X server without a screen and without a window manager; exports DISPLAY
#   start_xvfb_with_wm  a second one with a small window manager (evilwm) on it; exports
#                TORVO_WM_DISPLAY
#   stop_services (run from an EXIT trap)

_jack_pid=""
_jack_name=""
_jack_private_shm=""
_xvfb_pid=""
_wm_xvfb_pid=""
_wm_pid=""

# The flags under which unshare gives a process a mount namespace with a /dev/shm of its own
# ("-m" as root, "-r -m" in an unprivileged user namespace); false where neither is allowed
# (a container without the capability, user namespaces switched off).
jack_namespace_flags() {
  local flags
  for flags in "-m" "-r -m"; do
    # shellcheck disable=SC2086
    if unshare $flags --propagation private sh -c 'mount -t tmpfs tmpfs /dev/shm' >/dev/null 2>&1; then
      echo "$flags"
      return 0
    fi
  done
  return 1
}

# The log of the server named $1: in TORVO_JACK_LOG_DIR (with-jack-server.sh puts it in a
# private /dev/shm, where it goes with the namespace), else in TMPDIR.
_jack_log() {
  echo "${TORVO_JACK_LOG_DIR:-${TMPDIR:-/tmp}}/$1.log"
}

# Starts jackd under the name $1 into $_jack_pid; true once a client can attach. Bounded: 30 s
# for a server that a loaded machine starts slowly, each probe at most 10 s.
run_jackd() {
  local name=$1 i
  # --sync: in asynchronous mode the server does not wait for a late client, and what that
  # client sends in the cycle is lost; under CPU hogs every asynchronous run of the threaded JACK
  # tests lost messages, whether the client timeout was the default or 5 s (5 of 5 runs failed
  # each, 13 and 16 tests), while synchronous runs lost none beyond the first message after an
  # opening. -t 5000: a client made slow by ThreadSanitizer and a loaded machine gets 5 s to
  # finish a cycle or answer a notification before the server gives up on it (with the default,
  # a client that missed a notification left the server serving nobody). A client that never
  # answers stalls the server that long each time, but a server now serves one test only.
  JACK_DEFAULT_SERVER="$name" jackd --sync -t 5000 --no-realtime --name "$name" -d dummy -r 44100 -p 256 \
    >"$(_jack_log "$name")" 2>&1 &
  _jack_pid=$!
  for i in $(seq 1 300); do
    if JACK_DEFAULT_SERVER="$name" JACK_NO_START_SERVER=1 timeout 10 jack_lsp >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$_jack_pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}

# "running", or how the server $_jack_pid ended.
_jack_state() {
  local status
  if kill -0 "$_jack_pid" 2>/dev/null; then
    echo running
    return
  fi
  wait "$_jack_pid" 2>/dev/null
  status=$?
  if [ "$status" -gt 128 ]; then echo "died of signal $((status - 128))"; else echo "exited with status $status"; fi
}

# Stops the server $_jack_pid named $_jack_name and removes its files.
stop_jack() {
  [ -n "$_jack_pid" ] || return 0
  local lost_slot=0
  # A server that a signal ended (a test killed it, it crashed, or it ignored TERM, stalled by a
  # client that never closed, and took KILL) keeps its slot in the machine's JACK registry until
  # a server of the same name starts and stops: do that once, so test runs do not use the slots
  # up. Not needed in a private /dev/shm, which goes with its namespace. (A server stopped by
  # TERM exits with 0; the status also tells a kill that is still under way from a clean stop.)
  if ! _stop_pid "$_jack_pid" || [ "$_stopped_status" -ne 0 ]; then
    lost_slot=1
  fi
  if [ "$lost_slot" -eq 1 ] && [ -z "$_jack_private_shm" ]; then
    echo "JACK server $_jack_name did not stop by itself; freeing its registry slot" >&2
    _remove_jack_files "$_jack_name"
    run_jackd "$_jack_name" || true
    _stop_pid "$_jack_pid" || true
  fi
  _remove_jack_files "$_jack_name"
  _jack_pid=""
}

# Frees the registry slots of servers named $1... that are gone without stopping (outside a
# namespace of its own, a test that ctest kills for its timeout takes its server with it): starts
# and stops a server of each such name once.
free_jack_slots() {
  local prefix=$1 uid socket name
  uid=$(id -u)
  for socket in /dev/shm/jack_"$prefix"-*_"$uid"_0; do
    [ -e "$socket" ] || continue
    name=${socket#/dev/shm/jack_}
    name=${name%_"$uid"_0}
    if JACK_DEFAULT_SERVER="$name" JACK_NO_START_SERVER=1 timeout 10 jack_lsp >/dev/null 2>&1; then continue; fi
    echo "freeing the registry slot of the JACK server $name, which was killed" >&2
    _jack_name=$name
    run_jackd "$name" || true
    stop_jack
  done
}

_remove_jack_files() {
  rm -f /dev/shm/jack_"$1"_* /dev/shm/jack_sem.*_"$1"_* "$(_jack_log "$1")" 2>/dev/null || true
}

# Starts one Xvfb; leaves its PID in _started_pid and its display number in _started_display
# (empty when it did not start).
_started_pid=""
_started_display=""
_start_one_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  _started_pid=$!
  _started_display=""
  read -r -t 10 _started_display <"$fifo" || true
  rm -f "$fifo"
}

start_xvfb() {
  local display
  _start_one_xvfb
  display=$_started_display
  _xvfb_pid=$_started_pid
  if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$display"
  echo "Xvfb running on $DISPLAY (pid $_xvfb_pid)"
}

start_xvfb_with_wm() {
  local display i
  _start_one_xvfb
  display=$_started_display
  _wm_xvfb_pid=$_started_pid
  if [ -z "$display" ]; then
    echo "Xvfb (for the window manager) did not start" >&2
    return 1
  fi
  # -fn fixed: Xvfb has only its built-in fonts.
  DISPLAY=":$display" evilwm -fn fixed >/dev/null 2>&1 &
  _wm_pid=$!
  for i in $(seq 1 100); do
    if DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
      export TORVO_WM_DISPLAY=":$display"
      echo "Xvfb with evilwm running on $TORVO_WM_DISPLAY (pids $_wm_xvfb_pid, $_wm_pid)"
      return 0
    fi
    if ! kill -0 "$_wm_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "the window manager did not start" >&2
  return 1
}

# TERM, then KILL after 10 s; false when it took KILL. Leaves the process's exit status in
# _stopped_status (128 + the signal for a process that a signal ended).
_stopped_status=0
_stop_pid() {
  local pid=$1 i
  _stopped_status=0
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for i in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null
      _stopped_status=$?
      return 0
    fi
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null
  _stopped_status=$?
  return 1
}

stop_services() {
  _stop_pid "$_wm_pid" || true
  _wm_pid=""
  _stop_pid "$_wm_xvfb_pid" || true
  _wm_xvfb_pid=""
  _stop_pid "$_xvfb_pid" || true
  _xvfb_pid=""
  stop_jack
  if [ -n "${TORVO_JACK_PREFIX:-}" ]; then free_jack_slots "$TORVO_JACK_PREFIX"; fi
}
