#!/usr/bin/env bash
# A camera's pictures as the encoder sees them on a call: 200 frames of
# ffmpeg's moving test source under its temporal noise, taken 16.67 times a
# second. Stamped at that rate, at least 190 of them come out of our encoder
# at the bit rate asked for (within 10 %), and ffmpeg decodes every one. The
# same frames stamped at 30 a second, the rate the encoder opens with, lose
# more than a fifth: the sequence is hard enough to show what the stamps
# are for.
set -euo pipefail
tool="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*"; exit 1; }
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
frame_bytes=$((640 * 480 * 3))

ff -f lavfi -i "testsrc2=size=640x480:rate=16.67,noise=alls=12:allf=t" -frames:v 200 -pix_fmt bgr24 -f rawvideo \
  noisy.bgr

# "N of 200 frames encoded, K kbit/s at R frames/s" -> "N K"
encode() {
  local summary
  summary=$("$tool" encode --rate "$1" 640 480 450000 noisy.bgr "$2")
  echo "$summary" >&2
  echo "$summary" | sed -n 's|^\([0-9]*\) of 200 frames encoded, \([0-9]*\) kbit/s at .*|\1 \2|p'
}

read -r encoded kbit < <(encode 16.67 camera.h264)
[ -n "$encoded" ] || fail "no summary from the encoder"
[ "$encoded" -ge 190 ] || fail "only $encoded of 200 frames encoded at 16.67 frames/s"
[ "$kbit" -ge 405 ] && [ "$kbit" -le 495 ] || fail "$kbit kbit/s for a bit rate of 450 kbit/s"
ff -f h264 -i camera.h264 -pix_fmt bgr24 -f rawvideo decoded.bgr
decoded=$(( $(stat -c %s decoded.bgr) / frame_bytes ))
[ "$decoded" -eq "$encoded" ] || fail "ffmpeg decoded $decoded pictures of $encoded encoded"

read -r encoded_at_30 _ < <(encode 30 opening-rate.h264)
[ "$encoded_at_30" -lt 160 ] || fail "stamped at 30 frames/s, $encoded_at_30 frames still came out"
echo "noisy camera: $encoded of 200 frames at $kbit kbit/s"
