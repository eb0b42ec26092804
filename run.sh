#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client (under a virtual
# display when there is none). Ctrl-C ends it.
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
mkdir -p "$data" "$VISTREL_SHARED_ROOT/AppData/Local/Dalvenor/Vistrel"
echo "Logs: $data"

pids=()
stop() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
trap stop INT TERM EXIT

if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/client/MacVistrel" &
else
  "$build/client/MacVistrel" &
fi
pids+=($!)
wait -n "${pids[@]}"
