#!/usr/bin/env bash
# Closes "Your Webcam" the way a window manager does (a WM_DELETE_WINDOW client
# message) and checks that the client shuts down: exit status 0 and the
# shutdown's texts in the main log.
set -euo pipefail
client="$1"

if [ "${2:-}" = "--on-display" ]; then
  # Runs under the virtual display: start the client, close its main window,
  # and leave with the client's own exit status.
  "$client" &
  client_pid=$!
  window=""
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^Your Webcam$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the main window did not appear"; kill "$client_pid"; exit 90; }
  xwininfo -id "$window" | grep -q 'Map State: IsViewable' || { echo "the main window is not mapped"; exit 91; }
  /usr/bin/python3 - "$window" <<'PY'
import sys
from Xlib import X, display, protocol
screen = display.Display()
window = screen.create_resource_object("window", int(sys.argv[1]))
protocols = screen.intern_atom("WM_PROTOCOLS")
delete = screen.intern_atom("WM_DELETE_WINDOW")
message = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(message, event_mask=X.NoEventMask)
screen.flush()
PY
  status=0
  wait "$client_pid" || status=$?
  exit "$status"
fi

source "$(dirname "$0")/../../testsupport/running-client.sh"
start_under_display "$0" "$client" --on-display
pid=$client_group

status=""
for _ in $(seq 300); do
  if ! kill -0 "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || { echo "the client did not end after its window was closed"; cat "$data/vistrel.0.log"; exit 1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$data/vistrel.0.log"; exit 1; }
grep -q -- '--------------- CLEANUP EXECUTED ----------- $' "$data/vistrel.0.log" \
  || { echo "the main log lacks the shutdown's cleanup line"; cat "$data/vistrel.0.log"; exit 1; }
# The audio engine closes before the cleanup line, START then END.
order=$(grep -n -e 'CLOSING AudioInOutStreamManager: START' -e 'CLOSING AudioInOutStreamManager: END' \
  -e 'CLEANUP EXECUTED' "$data/vistrel.0.log" | sed 's/^[0-9]*:[^ ]* *//; s/[ -]*$//')
expected=$'--------------- CLOSING AudioInOutStreamManager: START\n--------------- CLOSING AudioInOutStreamManager: END\n--------------- CLEANUP EXECUTED'
[ "$order" = "$expected" ] || { echo "the audio engine's close lines are missing or out of order"; echo "$order"; exit 1; }
echo "closing the main window ended the client with status 0"
