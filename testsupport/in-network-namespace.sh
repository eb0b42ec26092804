#!/usr/bin/env bash
# Runs a command in a network namespace of its own with loopback up, so that a
# program under test may take its fixed ports without meeting other tests.
# Exits 77 (skipped) where no namespace can be made.
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  unshare -n true 2>/dev/null || { echo "cannot make a network namespace (needs root): skipped"; exit 77; }
  exec unshare -n "$0" --inside "$@"
fi
shift
ip link set lo up
exec "$@"
