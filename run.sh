#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client and the updater
# (under a virtual display when there is none). Ctrl-C ends both in order.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

# Everything the programs write stays under the build tree.
export VISTREL_SHARED_ROOT="${VISTREL_SHARED_ROOT:-$PWD/$build/run/shared}"
export VISTREL_USER_ROOT="${VISTREL_USER_ROOT:-$PWD/$build/run/user}"
data="$VISTREL_USER_ROOT/AppData/Local/Dalvenor/Vistrel"
shared_data="$VISTREL_SHARED_ROOT/AppData/Local/Dalvenor/Vistrel"
mkdir -p "$data" "$shared_data"
# The ring tone and the fallback barge-in prompt where the client looks for
# them, in either data folder.
for folder in "$data" "$shared_data"; do
  mkdir -p "$folder/MacVistrel.app/Contents/Resources"
  resources/make-ring-tone.sh "$folder/MacVistrel.app/Contents/Resources/ring.wav"
  resources/make-bargein-prompt.sh "$folder/MacVistrel.app/Contents/Resources/bargein_prompt1.wav"
done
echo "Logs: $data (client), $shared_data/qiv-updater.log (updater)"

# The client, and the updater pointed at that same client, which it starts
# again when the page asks for it. They run in a process group of their own
# (with any client that the updater starts), apart from the virtual display.
# Ctrl-C sends the group SIGTERM, which ends each program in order, and this
# script waits for them before the display goes; a second Ctrl-C ends them at
# once.
programs=("$PWD/$build/client/app/MacVistrel" "$PWD/$build/updater/qiv-updater")
group_file=$(mktemp)
start='echo $$ >"$3"; trap : INT TERM
"$1" & VISTREL_CLIENT_EXECUTABLE="$1" "$2" &
until wait; do :; done'
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" setsid bash -c "$start" run "${programs[@]}" "$group_file" &
else
  setsid bash -c "$start" run "${programs[@]}" "$group_file" &
fi
runner=$!
end_programs() {
  local group
  group=$(cat "$group_file" 2>/dev/null || true)
  [ -n "$group" ] && kill -TERM -- -"$group" 2>/dev/null || true
}
trap end_programs INT TERM
trap 'end_programs; rm -f "$group_file"' EXIT
while kill -0 "$runner" 2>/dev/null; do
  wait "$runner" || true
done
