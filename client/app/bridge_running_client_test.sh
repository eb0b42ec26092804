#!/usr/bin/env bash
# Runs the client in a network namespace of its own, where its bridge takes the
# fixed port 63115, and asks the bridge whether a user is logged in: while
# nobody is, the answer must be "NO", and it must come within 2 s.
set -euo pipefail
client="$1"

source "$(dirname "$0")/../../testsupport/running-client.sh"
start_under_display "$client"
wait_for_line "$data/vistrel.0.log" 'Bridge p=63115 \. ' || { echo "the bridge did not start on 63115"; cat "$data/vistrel.0.log"; exit 1; }

answer=$(curl -si -m 2 -H 'Origin: http://localhost:8080' --data abc http://127.0.0.1:63115/102) \
  || { echo "no answer within 2 s"; exit 1; }
printf '%s\n' "$answer"
head -n 1 <<<"$answer" | grep -q $'^HTTP/1.1 418 \r$' || { echo "expected 418 while logged out"; exit 1; }
[ "${answer##*$'\r\n\r\n'}" = "NO" ] || { echo "expected the body NO"; exit 1; }
grep -q 'ProcessWebBridgeMessage FINISH ...uri=102 ..  messageCode=102 .*expected_good_response_code=120 .*ret=-1' \
  "$data/vistrel.0.log" || { echo "the request is not in the log"; cat "$data/vistrel.0.log"; exit 1; }
echo "the client's bridge answered while logged out"
