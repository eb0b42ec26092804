#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client and the updater
# (under a virtual display when there is none). Ctrl-C ends both.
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
# (with the virtual display and any client that the updater starts), which
# Ctrl-C ends as a whole.
programs=("$PWD/$build/client/app/MacVistrel" "$PWD/$build/updater/qiv-updater")
start='("$1" &); VISTREL_CLIENT_EXECUTABLE="$1" exec "$2"'
if [ -z "${DISPLAY:-}" ]; then
  setsid xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$start" run "${programs[@]}" &
else
  setsid bash -c "$start" run "${programs[@]}" &
fi
group=$!
stop() { kill -- -"$group" 2>/dev/null || true; wait 2>/dev/null || true; }
trap stop INT TERM EXIT
wait "$group"
