#!/usr/bin/env bash
# Occupies the running client's bridge with 200 slow connections and 32
# concurrent /103/ requests, as the audit did, long enough for the heartbeat
# to probe it twice; the client must stay alive and, once the attack has let
# go, answer /102/ within 2 s.
set -euo pipefail
client="$1"
here="$(dirname "$0")"
attack_seconds=20
# Probes that get nothing fail after 1 s without data, so that the heartbeat
# judges the bridge within the attack.
export VISTREL_HTTP_STALL_TIMEOUT=1 VISTREL_HTTP_CONNECT_TIMEOUT=1

source "$here/../../testsupport/running-client.sh"
start_under_display "$client"
wait_for_line "$data/vistrel.0.log" 'Bridge p=63115 \. ' || { echo "the bridge did not start"; cat "$data/vistrel.0.log"; exit 1; }

client_alive() {
  pgrep -s "$client_group" -x MacVistrel >/dev/null && ! grep -q 'Heart Beat Checker EXIT' "$data/vistrel.0.log"
}

/usr/bin/python3 "$here/bridge_attack.py" 63115 "$attack_seconds"
client_alive || { echo "the client ended under the attack"; tail -n 20 "$data/vistrel.0.log"; exit 1; }

started=$(date +%s%N)
status=$(curl -s -o /dev/null -w '%{http_code}' -m 2 -H 'Origin: http://localhost:8080' --data u \
  http://127.0.0.1:63115/102/ || true)
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$status" = 418 ] || { echo "/102/ after the attack: status $status after $elapsed_ms ms"; exit 1; }
grep -q 'ProcessWebBridgeMessage FINISH ...uri=102/ .*expected_good_response_code=120 ' "$data/vistrel.0.log" \
  || { echo "/102/ was not answered by the engine"; exit 1; }
grep -q 'the bridge is busy, not dead' "$data/vistrel.0.log" \
  || { echo "the heartbeat never found the bridge busy: the attack did not hold it"; exit 1; }
sleep 1
client_alive || { echo "the client ended after the attack"; tail -n 20 "$data/vistrel.0.log"; exit 1; }
echo "the bridge stayed alive under the attack and answered /102/ in $elapsed_ms ms"
