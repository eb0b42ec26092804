#!/usr/bin/env bash
# echo-cancel on speech heard back through a room: the near end is the far
# end 100 ms later at half its amplitude over a quiet noise floor. The echo
# must drop by at least 20 dB after the canceller's first 2 s, the output must
# be as long as the near end, and bad commands must write nothing.
#   echo_cancel_tool_test.sh ECHO_CANCEL SPEECH.raw
set -euo pipefail
tool=$1
speech=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$speech" "$work/near.raw" <<'PYTHON'
import array, random, sys
far = array.array('h')
with open(sys.argv[1], 'rb') as f:
    far.frombytes(f.read())
delay = 800  # 100 ms
noise = random.Random(20)
near = array.array('h', (max(-32768, min(32767, (far[i - delay] // 2 if i >= delay else 0)
                                        + round(noise.gauss(0, 30))))
                         for i in range(len(far))))
with open(sys.argv[2], 'wb') as f:
    f.write(near.tobytes())
PYTHON

output=$("$tool" "$speech" "$work/near.raw" "$work/out.raw")
echo "$output"
test "$(stat -c %s "$work/out.raw")" -eq "$(stat -c %s "$work/near.raw")"
erle=$(sed -n 's/^echo return loss enhancement after 2 s: \(-\{0,1\}[0-9.]*\) dB$/\1/p' <<<"$output")
test -n "$erle"
awk -v erle="$erle" 'BEGIN { exit !(erle >= 20) }' || { echo "FAIL: enhancement $erle dB is under 20 dB"; exit 1; }

# A usage error gives 2, an unreadable or odd-length input 1; none writes OUT.
set +e
"$tool" "$speech" "$work/near.raw" 2>/dev/null; usage=$?
"$tool" "$work/missing.raw" "$work/near.raw" "$work/bad1.raw" 2>/dev/null; missing=$?
printf '\x01\x02\x03' > "$work/odd.raw"
"$tool" "$speech" "$work/odd.raw" "$work/bad2.raw" 2>/dev/null; odd=$?
set -e
test "$usage" -eq 2 && test "$missing" -eq 1 && test "$odd" -eq 1 || {
  echo "FAIL: exit statuses $usage $missing $odd, expected 2 1 1"; exit 1; }
test ! -e "$work/bad1.raw" && test ! -e "$work/bad2.raw"
echo "echo-cancel: enhancement $erle dB, output length and refusals as expected"
