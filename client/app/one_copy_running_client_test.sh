#!/usr/bin/env bash
# Starts the client, then a second copy for the same user, on a display and
# without one: each says on standard error which process runs and ends with a
# non-zero status, having added one line to the start-up log and touched
# nothing else; the first keeps running and answering.
set -euo pipefail
client="$1"
source "$(dirname "$0")/../../testsupport/running-client.sh"

fail() { echo "$1"; exit 1; }

# Every file of the data folder with its bytes, start-up log aside.
snapshot() {
  (cd "$data" && for file in $(ls -A | grep -v '^startup\.log$'); do
    echo "== $file"; od -c "$file"
  done)
}

start_under_display "$client"
wait_for_line "$data/startup.log" '  Started$' || fail "the first copy did not start"
first=$(client_process_id)
[ -n "$first" ] || fail "the first copy's process was not found"
lock="$data/MacVistrel.$(id -u).lock"
[ "$(cat "$lock")" = "$first" ] || fail "the lock file does not name the first copy ($first): $(cat "$lock")"
# The first copy's start is over once its bridge's heartbeat has begun (5 s
# after the bridge); it then logs nothing more while idle.
wait_for_line "$data/vistrel.0.log" 'STARTED :: Heart Beat Monitor' || fail "the first copy's heartbeat did not start"
sleep 0.5

before=$(snapshot)
refusal="MacVistrel already runs for this user (process $first); this copy ends."
# second_copy WHERE COMMAND...: a second copy of the same user, started by
# COMMAND, says why it ends and leaves the first copy's files alone.
second_copy() {
  local where="$1" status=0
  shift
  local startup_before
  startup_before=$(cat "$data/startup.log")
  VISTREL_USER_ROOT="$work/user" VISTREL_SHARED_ROOT="$work/shared" VISTREL_CAMERA=synthetic \
    timeout 30 "$@" "$client" 2>"$work/second.err" >/dev/null || status=$?
  [ "$status" -ne 124 ] || fail "the second copy $where kept running"
  [ "$status" -eq 1 ] || { cat "$work/second.err"; fail "the second copy $where ended with status $status, not 1"; }
  grep -qxF "$refusal" "$work/second.err" \
    || { cat "$work/second.err"; fail "the second copy $where did not say why on standard error"; }
  [ "$before" = "$(snapshot)" ] \
    || { diff <(echo "$before") <(snapshot) | head -40; fail "the second copy $where changed the first copy's files"; }
  [ "$(cat "$data/startup.log")" = "$startup_before"$'\n'"$(tail -n 1 "$data/startup.log")" ] \
    || fail "the second copy $where did not only append to the start-up log"
  tail -n 1 "$data/startup.log" | grep -qF "  $refusal" || fail "the start-up log lacks the refusal of the copy $where"
}
second_copy "on a display of its own" xvfb-run -a -s "-screen 0 1280x1024x24"
# As from a second terminal, where the toolkit could not even start.
second_copy "without a display" env -u DISPLAY -u XAUTHORITY

kill -0 "$first" 2>/dev/null || fail "the first copy did not keep running"
curl -s -m 5 -H 'Origin: http://localhost:8080' --data abc http://127.0.0.1:63115/102 | grep -q '^NO$' \
  || fail "the first copy's bridge does not answer"
echo "a second copy leaves the first one's files and process alone and says why"
