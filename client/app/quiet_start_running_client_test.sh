#!/usr/bin/env bash
# Starts the client with no sound server and reads what it leaves on the
# terminal: none of the sound libraries' (or the codec's) own lines, which go
# to the main log instead, each at most once.
set -euo pipefail
client="$1"
source "$(dirname "$0")/../../testsupport/running-client.sh"

fail() { echo "$1"; exit 1; }

VISTREL_USER_ROOT="$work/user" VISTREL_SHARED_ROOT="$work/shared" VISTREL_CAMERA=synthetic \
  setsid xvfb-run -a -s "-screen 0 1280x1024x24" "$client" >"$work/client.out" 2>"$work/client.err" &
client_group=$!
wait_for_line "$data/startup.log" '  Started$' || fail "the client did not start"
# The engine is up; give the sound library's probes that follow a moment.
sleep 2
kill -0 "$client_group" 2>/dev/null || fail "the client did not keep running"

if grep -iE 'ALSA lib|jack|Cannot connect to server|OpenH264|^warning: ' "$work/client.err" "$work/client.out"; then
  fail "library lines reached the terminal"
fi
log="$data/vistrel.0.log"
for library in ALSA JACK; do
  grep -q "  Sound library: $library" "$log" || { cat "$log"; fail "$library's lines did not reach the main log"; }
done
repeated=$(grep -o '  Sound library: .*' "$log" | sort | uniq -d)
[ -z "$repeated" ] || { echo "$repeated"; fail "a library line is in the main log more than once"; }
echo "a start without a sound server keeps the terminal free of library lines"
