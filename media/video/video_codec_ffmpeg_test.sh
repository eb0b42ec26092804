#!/usr/bin/env bash
# ffmpeg as the independent oracle of our H.264 coding, both ways, on 100
# frames of its test source:
# - our stream: Constrained Baseline at 640 x 480, one picture per kept frame,
#   luma PSNR of ffmpeg's decoding against the kept frames (both as yuv420p)
#   at least 32 dB on average and 30 dB in every frame;
# - x264's baseline stream: 100 pictures decoded by us within 40 dB of
#   ffmpeg's own B,G,R decoding; a 1280 x 720 stream gives no picture.
set -euo pipefail
tool="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*"; exit 1; }
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
frame_bytes=$((640 * 480 * 3))
size_of() { stat -c %s "$1"; }

# Per-frame PSNR of two streams into psnr.log; prints "average minimum" of
# the given field.
psnr() {
  local field="$1"
  shift
  ff "$@" -f null -
  awk -v field="$field" '{
      for (i = 1; i <= NF; i++) if (index($i, field ":") == 1) { v = substr($i, length(field) + 2) + 0 }
      sum += v; n++; if (n == 1 || v < min) min = v
    } END { if (n == 0) exit 1; printf "%.2f %.2f\n", sum / n, min }' psnr.log
}
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }

ff -f lavfi -i testsrc2=size=640x480:rate=30 -frames:v 100 -pix_fmt bgr24 -f rawvideo source.bgr

# Our encoder, read by ffmpeg.
"$tool" encode 640 480 450000 source.bgr ours.h264 kept.bgr
kept=$(( $(size_of kept.bgr) / frame_bytes ))
[ "$kept" -gt 0 ] || fail "no frame was kept"
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=profile,width,height \
  -of default=noprint_wrappers=1 ours.h264)
echo "$probe" | grep -qx 'profile=Constrained Baseline' || fail "profile: $probe"
echo "$probe" | grep -qx 'width=640' || fail "width: $probe"
echo "$probe" | grep -qx 'height=480' || fail "height: $probe"
ff -f h264 -i ours.h264 -pix_fmt bgr24 -f rawvideo ffmpeg-decoded.bgr
decoded=$(( $(size_of ffmpeg-decoded.bgr) / frame_bytes ))
[ "$decoded" -eq "$kept" ] || fail "ffmpeg decoded $decoded pictures for $kept kept frames"
read -r average minimum < <(psnr psnr_y -f rawvideo -pix_fmt bgr24 -s 640x480 -i kept.bgr -f h264 -i ours.h264 \
  -lavfi '[0:v]format=yuv420p[kept];[1:v]format=yuv420p[decoded];[decoded][kept]psnr=stats_file=psnr.log')
echo "our stream: $kept of 100 frames kept, luma PSNR average $average dB, minimum $minimum dB"
at_least "$average" 32 || fail "average luma PSNR $average dB is below 32 dB"
at_least "$minimum" 30 || fail "a frame's luma PSNR $minimum dB is below 30 dB"

# x264's stream, read by our decoder.
ff -f lavfi -i testsrc2=size=640x480:rate=30 -frames:v 100 -c:v libx264 -profile:v baseline -pix_fmt yuv420p \
  -b:v 450k -g 15 -f h264 x264.h264
summary=$("$tool" decode x264.h264 ours.bgr)
[ "$summary" = "100 pictures of 640 x 480" ] || fail "decode summary: $summary"
[ "$(size_of ours.bgr)" -eq 92160000 ] || fail "decoded $(size_of ours.bgr) bytes"
ff -f h264 -i x264.h264 -pix_fmt bgr24 -f rawvideo ffmpeg.bgr
read -r average minimum < <(psnr psnr_avg -f rawvideo -pix_fmt bgr24 -s 640x480 -i ours.bgr \
  -f rawvideo -pix_fmt bgr24 -s 640x480 -i ffmpeg.bgr \
  -lavfi '[0:v]format=gbrp[ours];[1:v]format=gbrp[theirs];[ours][theirs]psnr=stats_file=psnr.log')
echo "x264 stream: PSNR against ffmpeg's decoding average $average dB, minimum $minimum dB"
at_least "$average" 40 || fail "PSNR $average dB against ffmpeg's decoding is below 40 dB"

# Pictures larger than the receivers' buffer: none, status 1, no file.
ff -f lavfi -i testsrc2=size=1280x720:rate=30 -frames:v 5 -c:v libx264 -profile:v baseline -pix_fmt yuv420p \
  -f h264 large.h264
status=0
"$tool" decode large.h264 large.bgr 2> large.err || status=$?
[ "$status" -eq 1 ] || fail "1280 x 720 stream: status $status"
[ ! -e large.bgr ] || fail "1280 x 720 stream: a picture file was written"

# An unsupported size: the encoder's -1000, status 1, no file.
status=0
"$tool" encode 800 600 450000 source.bgr refused.h264 2> refused.err || status=$?
[ "$status" -eq 1 ] || fail "800 x 600 encode: status $status"
grep -q -- '-1000' refused.err || fail "800 x 600 encode: $(cat refused.err)"
[ ! -e refused.h264 ] || fail "800 x 600 encode: a stream file was written"
echo "ffmpeg agrees with our codec"
