#!/usr/bin/env bash
# Floods the running client's datagram receiver for 30 s from a second
# namespace address, as the audit did (35,000-byte datagrams: whole code-143
# messages, fragments of a message that never completes, a new session per
# datagram), and checks that its resident memory rises by no more than
# RSS_RISE_BOUND_KB while its bridge keeps answering /102/ within 2 s.
set -euo pipefail
client="$1"
here="$(dirname "$0")"
flood_seconds=30
# The held datagrams may take 4 MiB in the control queue and 2 MiB in the
# reassembler for one source address; the rest of the bound is for messages in
# passage and the allocator's own keeping.
RSS_RISE_BOUND_KB=$((64 * 1024))
# The sanitizer's quarantine keeps freed memory of its own (256 MiB by
# default); kept small here, it does not hide what the client itself holds.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=16"

source "$here/../../testsupport/running-client.sh"

# The attacker's namespace, joined to ours by a veth pair.
unshare -n sleep 600 >/dev/null 2>&1 &
attacker=$!
also_end=$attacker
for _ in $(seq 50); do
  [ "$(readlink "/proc/$attacker/ns/net")" != "$(readlink /proc/self/ns/net)" ] && break
  sleep 0.1
done
ip link add vclient type veth peer name vattacker
ip link set vattacker netns "$attacker"
ip addr add 10.203.0.1/24 dev vclient
ip link set vclient mtu 65535 up
nsenter -t "$attacker" -n sh -c \
  'ip link set lo up && ip addr add 10.203.0.2/24 dev vattacker && ip link set vattacker mtu 65535 up'

start_under_display "$client"
wait_for_line "$data/vistrel.0.log" 'Bridge p=63115 \. ' || { echo "the bridge did not start"; cat "$data/vistrel.0.log"; exit 1; }
pid=$(client_process_id)
[ -n "$pid" ] || { echo "no client process"; exit 1; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
sleep 2
baseline=$(rss_kb)

ask_bridge() {
  curl -s -o /dev/null -w '%{http_code}' -m 2 -H 'Origin: http://localhost:8080' --data u \
    http://127.0.0.1:63115/102/ || true
}

nsenter -t "$attacker" -n /usr/bin/python3 "$here/datagram_flood.py" 10.203.0.1 61115 "$flood_seconds" &
flood=$!
also_end="$attacker $flood"
peak=$baseline
failed=""
samples=0
while kill -0 "$flood" 2>/dev/null; do
  status=$(ask_bridge)
  [ "$status" = 418 ] || [ "$status" = 200 ] || { failed="/102/ unanswered within 2 s (status $status)"; break; }
  rss=$(rss_kb)
  [ "$rss" -gt "$peak" ] && peak=$rss
  samples=$((samples + 1))
  [ $((samples % 8)) -ne 0 ] || echo "resident memory under the flood: $rss kB"
  if [ $((peak - baseline)) -gt "$RSS_RISE_BOUND_KB" ]; then
    failed="resident memory rose from $baseline kB to $peak kB"
    break
  fi
  sleep 0.5
done
kill "$flood" 2>/dev/null || true
wait "$flood" || true
kill -0 "$pid" 2>/dev/null || { echo "the client ended under the flood"; exit 1; }
rise=$((peak - baseline))
echo "resident memory: $baseline kB before, $peak kB at the peak (+$rise kB; bound +$RSS_RISE_BOUND_KB kB)"
[ -z "$failed" ] || { echo "$failed"; exit 1; }
status=$(ask_bridge)
[ "$status" = 418 ] || { echo "/102/ after the flood: status $status"; exit 1; }
# One line per burst of drops in each bounded place, not one per datagram.
grep -c ' full: dropping' "$data/vistrel.0.log" | grep -qx '[123]' \
  || { echo "expected one log line per burst of drops"; grep ' full: dropping' "$data/vistrel.0.log" | head; exit 1; }
grep ' full: dropping' "$data/vistrel.0.log"
echo "the client held its memory under the flood and kept answering"
