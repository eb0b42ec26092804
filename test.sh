#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh

build=build-test
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=ON -DVISTREL_TESTS=ON -DVISTREL_BENCHMARKS=ON
cmake --build "$build" -j "$jobs"

# Any sanitizer finding fails the run.
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1:exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
if [ "$status" -ne 0 ]; then
  # The failures' reasons last, where a reader of the run's end sees them.
  tools/failure-digest.py "$build"
  exit "$status"
fi

# Threads that log while the main log rotates, and the camera frames that the
# capture thread hands to the manager pass's encoder, once more under
# ThreadSanitizer: a race shows there even when it corrupts nothing.
tsan=build-tsan
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_THREAD_SANITIZE=ON -DVISTREL_TESTS=ON
cmake --build "$tsan" -j "$jobs" --target client_engine_tests common_base_tests
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:suppressions=$PWD/testsupport/tsan-suppressions.txt"
"$tsan"/client/engine/client_engine_tests --gtest_filter='LogFiles.*:VideoFramePath.*'
"$tsan"/common/base/common_base_tests --gtest_filter='LogPathHolder.*'
