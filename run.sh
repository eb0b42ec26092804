#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client and the updater
# (under a virtual display when there is none). Ctrl-C ends both in order.
#
#   ./run.sh                   installs, builds into build/ and starts
#   ./run.sh --built FOLDER    starts the programs of a build folder made
#                              beforehand, installing and building nothing
set -euo pipefail
usage() {
  echo "usage: $0 [--built BUILD_FOLDER]" >&2
  exit 2
}
built=""
case "${1:-}" in
  "") ;;
  --built)
    [ $# -eq 2 ] && [ -d "$2" ] || usage
    built=$(cd "$2" && pwd)
    ;;
  *) usage ;;
esac
cd "$(dirname "$0")"
if [ -n "$built" ]; then
  build=$built
else
  tools/install-packages.sh
  build=$PWD/build
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=OFF
  cmake --build "$build" -j "$(nproc)"
fi

# Everything the programs write stays under the build tree.
export VISTREL_SHARED_ROOT="${VISTREL_SHARED_ROOT:-$build/run/shared}"
export VISTREL_USER_ROOT="${VISTREL_USER_ROOT:-$build/run/user}"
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
# again when the page asks for it. They run in a session and process group
# of their own (with any client that the updater starts), and so does the
# virtual display: Ctrl-C on the terminal reaches this script alone. The
# script then sends the programs' group SIGTERM, which ends each program in
# order, and waits for them; the display goes once they have ended. A second
# Ctrl-C ends them at once. The group's shell tells how each program ended.
programs=("$build/client/app/MacVistrel" "$build/updater/qiv-updater")
group_file=$(mktemp)
start='echo $$ >"$3"; trap : INT TERM
declare -A names
"$1" & names[$!]=MacVistrel
VISTREL_CLIENT_EXECUTABLE="$1" "$2" & names[$!]=qiv-updater
while [ ${#names[@]} -gt 0 ]; do
  ended=""
  wait -n -p ended "${!names[@]}" && status=0 || status=$?
  [ -n "$ended" ] || continue  # a signal, not an end
  echo "${names[$ended]} ended with status $status"
  unset "names[$ended]"
done'
if [ -z "${DISPLAY:-}" ]; then
  setsid xvfb-run -a -s "-screen 0 1280x1024x24" setsid bash -c "$start" run "${programs[@]}" "$group_file" &
else
  setsid bash -c "$start" run "${programs[@]}" "$group_file" &
fi
runner=$!
end_programs() {
  local group
  group=$(cat "$group_file" 2>/dev/null || true)
  [ -n "$group" ] && kill -TERM -- -"$group" 2>/dev/null || true
}
trap end_programs INT TERM HUP
trap 'end_programs; rm -f "$group_file"' EXIT
while kill -0 "$runner" 2>/dev/null; do
  wait "$runner" || true
done
