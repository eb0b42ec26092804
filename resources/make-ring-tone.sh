#!/usr/bin/env bash
# Writes the client's ring tone, a sound of our own: two 0.4 s bursts of a
# 425 Hz tone, 0.2 s apart, as an 8 kHz 16-bit mono WAV file.
#   make-ring-tone.sh OUTPUT.wav
set -euo pipefail
sox -n -r 8000 -c 1 -b 16 "$1" synth 0.4 sine 425 vol 0.4 pad 0 0.2 repeat 1
