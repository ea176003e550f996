#!/usr/bin/env bash
# Makes the example drum kit in the given folder: WAV samples synthesised
# with sox and the voice list kit.lst that names them by full path. sox -R
# seeds the noise the same way on every run, so every run makes the same
# files and the worked example in docs/format.md can be built again.
set -euo pipefail
kit=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

sox -R -D -n -r 44100 -b 16 -c 1 "$kit/kick.wav" synth 0.35 sine 110:40 fade 0 0.35 0.3
sox -R -D -n -r 44100 -b 16 -c 1 "$kit/kick-soft.wav" synth 0.3 sine 100:45 fade 0 0.3 0.25 vol 0.5
sox -R -D -n -r 22050 -b 16 -c 2 "$kit/snare.wav" synth 0.25 noise synth 0.25 sine mix 180 fade 0 0.25 0.2
sox -R -D -n -r 22050 -b 8 -c 1 "$kit/hat.wav" synth 0.12 noise vol 0.5 highpass 6000 fade 0 0.12 0.1
sox -R -D -n -r 22050 -b 8 -c 1 "$kit/rim.wav" synth 0.08 square 900 vol 0.8 fade 0 0.08 0.07
sox -R -D -n -r 48000 -b 16 -c 1 "$kit/tom.wav" synth 0.4 sine 160:90 fade 0 0.4 0.35

sed "s|@KIT@|$kit|g" "$here/kit.lst.in" > "$kit/kit.lst"
