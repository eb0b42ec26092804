#!/usr/bin/env bash
# Starts the client under a virtual display, waits for its start-up log, checks
# the main log, its two fixed datagram receivers and that it keeps running.
set -euo pipefail
client="$1"
source "$(dirname "$0")/../../testsupport/running-client.sh"
start_under_display "$client"
wait_for_line "$data/startup.log" 'Started' || true
tail -n 1 "$data/startup.log" | grep -q '  Started$' || { echo "startup.log does not end with Started"; exit 1; }
grep -q 'Client \[Vistrel 2.8.2.2 Tindle|osx\] Core\[Vistrel 2.8.2.1 Tindle\]...Initializing.... $' "$data/vistrel.0.log" \
  || { echo "main log lacks the initialising line"; cat "$data/vistrel.0.log"; exit 1; }
# The echo canceller is set up at start and stays off until a call.
grep -q 'SPEEX_PREPROCESS_GET_AGC_LEVEL=16000\.$' "$data/vistrel.0.log" \
  || { echo "main log lacks the canceller's AGC level"; cat "$data/vistrel.0.log"; exit 1; }
grep -q 'AudioEchoCancelModule::Status = DISABLED ' "$data/vistrel.0.log" \
  || { echo "main log lacks the canceller's status"; cat "$data/vistrel.0.log"; exit 1; }
for port in 61115 61114; do
  ss -Hlun "sport = :$port" | grep -q . || { echo "no datagram receiver on port $port"; exit 1; }
done
sleep 1
kill -0 "$client_group" 2>/dev/null || { echo "the client did not keep running"; exit 1; }
echo "client started and keeps running"
