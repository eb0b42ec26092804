#!/usr/bin/env bash
# Runs the client several times in a network namespace of its own against a
# shared data folder that other users could write: the logs land there owner-
# only, a symbolic link or a FIFO planted as the main log neither redirects
# nor blocks it, and without any data folder it runs and creates nothing.
set -euo pipefail
client="$1"
source "$(dirname "$0")/../../testsupport/running-client.sh"
shared="$work/shared/AppData/Local/Dalvenor/Vistrel"

stop_client() {
  kill -- -"$client_group" 2>/dev/null || true
  wait "$client_group" 2>/dev/null || true
  client_group=""
}

# Asks the bridge whether a user is logged in, each try answered within 2 s.
bridge_answers() {
  for _ in $(seq 20); do
    curl -s -m 2 -H 'Origin: http://localhost:8080' --data abc http://127.0.0.1:63115/102 | grep -q '^NO$' && return 0
    sleep 0.5
  done
  return 1
}

fail() { echo "$1"; exit 1; }

mkdir -p "$shared"
echo 10.15 >"$shared/macosx.version"
for start in 1 2; do
  start_under_display "$client"
  bridge_answers || fail "no bridge answer at start $start"
  for _ in $(seq 50); do
    [ "$(grep -c '  Started$' "$shared/startup.log")" = "$start" ] && break
    sleep 0.1
  done
  [ "$(grep -c '  Started$' "$shared/startup.log")" = "$start" ] || fail "startup.log lacks start $start"
  stop_client
done
for file in vistrel.0.log startup.log; do
  [ "$(stat -c %a "$shared/$file")" = 600 ] || fail "$file is not owner-only"
done
head -n 1 "$shared/vistrel.0.log" | grep -q "  $shared/vistrel.0.log \. \$" || fail "first line of the main log"
sed -n 2p "$shared/vistrel.0.log" | grep -q '  working_path = .* \. $' || fail "second line of the main log"
[ -z "$(ls "$data")" ] || fail "the user folder was written although the shared one is chosen"

# A symbolic link planted as the main log: its target stays as it was.
echo kept >"$work/elsewhere.txt"
rm "$shared/vistrel.0.log"
ln -s "$work/elsewhere.txt" "$shared/vistrel.0.log"
start_under_display "$client"
bridge_answers || fail "no bridge answer with a planted symbolic link"
stop_client
[ "$(cat "$work/elsewhere.txt")" = kept ] || fail "the link's target was written"

# A FIFO planted as the main log: the client neither hangs nor stops answering.
rm "$shared/vistrel.0.log"
mkfifo -m 666 "$shared/vistrel.0.log"
start_under_display "$client"
bridge_answers || fail "no bridge answer with a planted FIFO"
stop_client

# Neither folder: it runs and leaves nothing behind.
rm -rf "$work/shared" "$work/user"
start_under_display "$client"
bridge_answers || fail "no bridge answer without a data folder"
kill -0 "$client_group" 2>/dev/null || fail "the client did not keep running"
stop_client
[ ! -e "$work/shared" ] && [ ! -e "$work/user" ] || fail "a data folder was created"
echo "the data folder and its logs hold"
