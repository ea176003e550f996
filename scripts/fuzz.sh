#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one in turn:
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets are the file names under fuzz/ without ".cpp" (default: all).
# FUZZ_BUILD_DIR chooses the build folder (default: build-fuzz); FUZZ_JOBS=N
# runs N targets at once. Corpora grow in <build>/corpus/<target> and are kept
# between runs; a failing input lands in <build>/crashes/<target>/. The data
# file seeds come from the example build (scripts/run-example.sh), which is
# run first when its output is missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}
example=${EXAMPLE_DIR:-$root/build/example}
jobs=${FUZZ_JOBS:-1}
seconds=${1:-60}
shift || true

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DVOXBANK_FUZZ=ON -DVOXBANK_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build_dir" fuzz_targets >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

[ -f "$example/kit.dat" ] || "$root/scripts/run-example.sh" >/dev/null

# Seeds: the example's samples, data file and sound bank, a sample with a
# sampler chunk and loops, and lists and INI texts. Written once.
seed() {
  local corpus=$build_dir/corpus/$1
  [ -d "$corpus" ] && return 0
  mkdir -p "$corpus"
  case $1 in
  fuzz_wav_reader | fuzz_riff | fuzz_split_stereo)
    cp "$example"/kit/*.wav "$corpus"/
    python3 - "$corpus/looped.wav" <<'PY'
import struct, sys
data = bytes((i * 37) & 0xFF for i in range(64))
fmt = struct.pack('<HHIIHH', 1, 1, 22050, 44100, 2, 16)
smpl = struct.pack('<9I', 0, 0, 45351, 62, 0, 0, 0, 1, 0) + struct.pack('<6I', 0, 0, 4, 28, 0, 0)
body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'smpl' + struct.pack('<I', len(smpl)) + smpl
body += b'LIST' + struct.pack('<I', 9) + b'INFOabcde\0' + b'data' + struct.pack('<I', len(data)) + data
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
    ;;
  fuzz_dat_file | fuzz_inspect) cp "$example/kit.dat" "$corpus"/ ;;
  fuzz_voice_bin) cp "$example/app/SoundBank.bin" "$corpus"/ ;;
  fuzz_ini) cp "$example/kit/kit.lst" "$example/app/Flash/Chip256.ini" "$corpus"/ ;;
  fuzz_voice_list)
    # The target's folder holds mono.wav and stereo.wav.
    printf '[Kick]\n1=16,22050,1,100,0,63,36,0,45351,0,mono.wav\n2=16,22050,1,90,64,127,36,0,45351,0,mono.wav\n\n[Snare]\n1=16,22050,2,110,0,127,38,0,45351,0,stereo.wav\n' >"$corpus/kit.lst"
    printf '\xef\xbb\xbf; comment\r\n[Hat]\r\n1 = 8,22050,1,80,0,127,42,0,45351,0, mono.wav \r\n' >"$corpus/bom.lst"
    ;;
  esac
}

# The dictionary of chunk names, marks and field texts of a target's input.
dictionary() {
  case $1 in
  fuzz_wav_reader | fuzz_riff | fuzz_split_stereo | fuzz_player_*) echo "$root/fuzz/wav.dict" ;;
  fuzz_dat_file | fuzz_inspect) echo "$root/fuzz/dat_file.dict" ;;
  fuzz_voice_bin) echo "$root/fuzz/voice_bin.dict" ;;
  fuzz_ini | fuzz_voice_list) echo "$root/fuzz/voice_list.dict" ;;
  esac
}

run() {
  local target=$1 crashes=$build_dir/crashes/$1
  mkdir -p "$crashes"
  seed "$target"
  local options=()
  local dict
  dict=$(dictionary "$target")
  [ -n "$dict" ] && options+=(-dict="$dict")
  local log=$build_dir/logs/$target.log
  mkdir -p "$(dirname "$log")"
  local status=0
  # The checked-in corpus and regressions are read as seeds; what grows
  # goes to the build's corpus only.
  local seeds=()
  for folder in "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target"; do
    [ -d "$folder" ] && seeds+=("$folder")
  done
  "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    "${options[@]}" -artifact_prefix="$crashes/" "$build_dir/corpus/$target" "${seeds[@]}" >"$log" 2>&1 || status=$?
  local runs figures
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || echo "?")
  figures=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -n 1 || true)
  if [ $status -eq 0 ]; then
    echo "$target: ${seconds}s, $runs executions, $figures, no failure"
  else
    echo "$target: FAILED after $runs executions, see $log and $crashes/"
  fi
  return $status
}

failed=0
pids=()
for target in "${targets[@]}"; do
  if [ "$jobs" -gt 1 ]; then
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
    run "$target" &
    pids+=($!)
  else
    run "$target" || failed=1
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit $failed
