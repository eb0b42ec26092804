#!/usr/bin/env bash
# Runs a command with the sound of a test's choosing and leaves with its
# status:
#   with-private-pulseaudio.sh pulse COMMAND...  a PulseAudio daemon of its own
#     (own runtime folder, null sink "nullsink" with norewinds=1, null source
#     "nullsrc"), ended by its pid afterwards;
#   with-private-pulseaudio.sh none COMMAND...   a server socket that does not
#     exist: the sound library finds no device.
set -euo pipefail
mode="$1"
shift
if [ "$mode" = none ]; then
  PULSE_SERVER=unix:/nonexistent/vistrel-no-sound/native exec "$@"
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
HOME="$runtime" XDG_RUNTIME_DIR="$runtime" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --use-pid-file=no --load="module-native-protocol-unix auth-anonymous=1" \
  --load="module-null-sink sink_name=nullsink norewinds=1" \
  --load="module-null-source source_name=nullsrc" >"$runtime/daemon.log" 2>&1 &
daemon=$!
trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" PULSE_SERVER="unix:$runtime/pulse/native"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
pactl info >/dev/null 2>&1 || { echo "the private PulseAudio daemon did not start"; cat "$runtime/daemon.log"; exit 1; }
status=0
"$@" || status=$?
exit "$status"
