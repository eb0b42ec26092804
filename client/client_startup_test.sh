#!/usr/bin/env bash
# Starts the client under a virtual display, waits for its start-up log, checks
# the main log, its two fixed datagram receivers and that it keeps running.
set -euo pipefail
client="$1"
work=$(mktemp -d)
# xvfb-run starts the display and the client as children: end the whole group.
trap 'kill -- -"$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
data="$work/user/AppData/Local/Dalvenor/Vistrel"
mkdir -p "$data"

VISTREL_USER_ROOT="$work/user" VISTREL_SHARED_ROOT="$work/shared" \
  setsid xvfb-run -a -s "-screen 0 1280x1024x24" "$client" &
pid=$!

for _ in $(seq 100); do
  [ -s "$data/startup.log" ] && break
  sleep 0.1
done
tail -n 1 "$data/startup.log" | grep -q '  Started$' || { echo "startup.log does not end with Started"; exit 1; }
grep -q 'Client \[Vistrel 2.8.2.2 Tindle|osx\] Core\[Vistrel 2.8.2.1 Tindle\]...Initializing.... $' "$data/vistrel.0.log" \
  || { echo "main log lacks the initialising line"; cat "$data/vistrel.0.log"; exit 1; }
for port in 61115 61114; do
  ss -Hlun "sport = :$port" | grep -q . || { echo "no datagram receiver on port $port"; exit 1; }
done
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "the client did not keep running"; exit 1; }
echo "client started and keeps running"
