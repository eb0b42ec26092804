# Sourced by the tests that run the client: a scratch data folder removed at
# the end, and a start under a virtual display in a process group of its own
# (xvfb-run starts the display and the program as children, so the whole group
# is ended).
work=$(mktemp -d)
data="$work/user/AppData/Local/Dalvenor/Vistrel"
mkdir -p "$data"
client_group=""
also_end=""  # further background processes of the test, ended with it
trap '[ -z "$client_group" ] || kill -- -"$client_group" 2>/dev/null || true; [ -z "$also_end" ] || kill $also_end 2>/dev/null || true; rm -rf "$work"' EXIT

# start_under_display PROGRAM [ARGUMENT...]: runs it with the scratch folders
# as its data roots; its process group is $client_group.
start_under_display() {
  VISTREL_USER_ROOT="$work/user" VISTREL_SHARED_ROOT="$work/shared" VISTREL_CAMERA=synthetic \
    setsid xvfb-run -a -s "-screen 0 1280x1024x24" "$@" &
  client_group=$!
}

# wait_for_line FILE PATTERN: waits up to 10 s for a line matching the grep
# pattern; fails when none came.
wait_for_line() {
  for _ in $(seq 100); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# client_process_id: prints the client's own process id in $client_group
# (xvfb-run's child), waiting up to 5 s for it; nothing when there is none.
client_process_id() {
  local pid=""
  for _ in $(seq 50); do
    pid=$(pgrep -s "$client_group" -x MacVistrel || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  echo "$pid"
}
