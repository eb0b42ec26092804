#!/usr/bin/env bash
# Writes the client's fallback barge-in prompt, a sound of our own: a 1 s tone
# rising from 520 to 780 Hz, then 0.5 s of silence, as an 8 kHz 16-bit mono WAV
# file.
#   make-bargein-prompt.sh OUTPUT.wav
set -euo pipefail
sox -n -r 8000 -c 1 -b 16 "$1" synth 1 sine 520:780 vol 0.4 pad 0 0.5
