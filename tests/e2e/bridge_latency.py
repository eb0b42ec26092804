#!/usr/bin/python3
"""How fast a running client's bridge answers the login check (/102/) that
pages poll: for each number of askers, that many ask at once for a few
seconds, each again a random while (up to --pause-ms) after each answer, as
pages polling on timers of their own; prints the answers' median, 99th
percentile and maximum in milliseconds. A measurement: it prints, never
asserts.

Run it where the bridge is, e.g. inside a client's network namespace:
  ip netns exec NS /usr/bin/python3 bridge_latency.py --user NAME [--askers 1 4]
      [--seconds 3] [--json]
The user must be logged in: the check answers "OK" then.
"""

import argparse
import http.client
import json
import math
import os
import random
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
from testsupport.harness import BRIDGE, ORIGIN  # noqa: E402


def ask(user, timeout=30):
    """The time in seconds of one login check, None where it was not
    answered "OK" within `timeout` seconds."""
    address = urllib.parse.urlsplit(BRIDGE)
    started = time.monotonic()
    try:
        connection = http.client.HTTPConnection(address.hostname, address.port, timeout=timeout)
        connection.request("POST", "/102/", user, {"Origin": ORIGIN})
        answer = connection.getresponse()
        ok = answer.status == 200 and answer.read() == b"OK"
        connection.close()
    except OSError:
        ok = False
    return time.monotonic() - started if ok else None


def measure(user, askers, seconds, pause_ms):
    """The answer times of `askers` asking at once for `seconds`, and the
    number of failed answers."""
    times, failures = [], []
    start = threading.Barrier(askers)

    def asker(seed):
        chance = random.Random(seed)
        start.wait()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            taken = ask(user)
            (failures if taken is None else times).append(taken)
            time.sleep(chance.uniform(0, pause_ms / 1000))

    threads = [threading.Thread(target=asker, args=(seed,)) for seed in range(askers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return times, len(failures)


def percentile(times, share):
    """The nearest-rank percentile of `times`."""
    ordered = sorted(times)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def summary(askers, times, failures):
    result = {"askers": askers, "answers": len(times), "failed": failures}
    if times:
        result.update({"p50_ms": 1000 * percentile(times, 0.5), "p99_ms": 1000 * percentile(times, 0.99),
                       "max_ms": 1000 * max(times)})
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--user", required=True, help="the logged-in user's name, the check's body")
    parser.add_argument("--askers", type=int, nargs="+", default=[1, 4], help="how many ask at once, per round")
    parser.add_argument("--seconds", type=float, default=3, help="how long each round asks")
    parser.add_argument("--pause-ms", type=float, default=10, help="longest pause of an asker between answers")
    parser.add_argument("--json", action="store_true", help="one JSON object a round")
    options = parser.parse_args()
    for askers in options.askers:
        result = summary(askers, *measure(options.user, askers, options.seconds, options.pause_ms))
        if options.json:
            print(json.dumps(result), flush=True)
        elif result["answers"]:
            print("/102/ with %(askers)d asker(s): p50 %(p50_ms).1f ms, p99 %(p99_ms).1f ms, max %(max_ms).1f ms "
                  "over %(answers)d answers, %(failed)d failed" % result, flush=True)
        else:
            print("/102/ with %(askers)d asker(s): no answer, %(failed)d failed" % result, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
