#!/usr/bin/env bash
# Kills `voxbank build` at random moments and checks after each kill that the
# previous data file is whole: byte for byte the previous build or, when the
# kill came after the new file took its name, the complete new one; that
# `voxbank check` passes on it; that the next build succeeds; and that nothing
# is left behind (work folder, staging files beside the data file and beside
# the stereo sample's halves).
# Then kills `voxbank open` the same way and checks after each kill that
# SoundBank.bin and Samples/ are one pair: both of the previous open or both
# of the new one. A kill inside the few renames that swap the pair leaves the
# new bank ready beside it; the next open finishes that swap first, which is
# checked too. The next open then gives its own pair and leaves no staging.
#   scripts/kill-test.sh [kills, default 50]
# BUILD_DIR chooses the build folder whose voxbank is run (default: build).
# Most kills are SIGKILL, every fifth a SIGTERM, after which the host itself
# must already have removed its staging files.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
kills=${1:-50}
work=$(mktemp -d "${TMPDIR:-/tmp}/voxbank-kill-XXXXXX")
trap 'rm -rf "$work"' EXIT

cp -r "$root/examples/app" "$work/app"
mkdir -p "$work/kit" "$work/out"
voxbank=("$build_dir/voxbank" --app-folder "$work/app")

# A small kit, large enough that a build lasts some tens of milliseconds: mono 16-bit
# and 8-bit samples and one stereo sample, whose halves the build writes.
python3 - "$work/kit" <<'PY'
import struct, sys
folder = sys.argv[1]
def wav(path, channels, bits, frames, seed):
    width = bits // 8
    data = bytes((i * seed + i // 7) & 0xFF for i in range(frames * width * channels))
    fmt = struct.pack('<HHIIHH', 1, channels, 44100, 44100 * width * channels, width * channels, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(data)) + data
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
for n in range(12):
    wav(f'{folder}/mono{n}.wav', 1, 16, 150000, 3 + n)
    wav(f'{folder}/other{n}.wav', 1, 16, 150000, 31 + n)
wav(f'{folder}/hat.wav', 1, 8, 40000, 17)
wav(f'{folder}/pad.wav', 2, 16, 60000, 23)
def voice_list(path, volume, mono):
    lines = []
    for n in range(12):
        lines += [f'[Mono{n}]', f'1=16,44100,1,{volume},0,127,{36 + n},0,22676,150000,{folder}/{mono}{n}.wav']
    lines += ['[Hat]', f'1=8,44100,1,{volume},0,127,42,0,22676,40000,{folder}/hat.wav']
    lines += ['[Pad]', f'1=16,44100,2,{volume},0,127,48,0,22676,60000,{folder}/pad.wav']
    open(path, 'w').write('\n'.join(lines) + '\n')
voice_list(f'{folder}/previous.lst', 100, 'mono')
voice_list(f'{folder}/next.lst', 90, 'other')
PY

dat=$work/out/kit.dat
"${voxbank[@]}" build "$dat" "$work/kit/next.lst" >/dev/null
cp "$dat" "$work/next.ref"
start=$(date +%s%N)
"${voxbank[@]}" build "$dat" "$work/kit/previous.lst" >/dev/null
duration_us=$((($(date +%s%N) - start) / 1000))
cp "$dat" "$work/previous.ref"

fail() {
  echo "kill-test: kill $kill ($signal after ${delay}s): $*" >&2
  exit 1
}

leftovers() {
  local found=""
  [ -e "$work/app/TempFolder" ] && found+=" TempFolder"
  for name in "$work/out"/.voxbank-* "$work/kit"/.voxbank-*; do
    [ -e "$name" ] && found+=" $(basename "$name")"
  done
  echo "$found"
}

# The kills land anywhere within the length of an undisturbed build (the
# start of sleep takes part of it).
window_us=$((duration_us + 1))
completed=0
for kill in $(seq 1 "$kills"); do
  signal=KILL
  [ $((kill % 5)) -eq 0 ] && signal=TERM
  delay_us=$(((RANDOM * 32768 + RANDOM) % window_us))
  delay=$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))
  "${voxbank[@]}" build "$dat" "$work/kit/next.lst" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -s "$signal" "$pid" 2>/dev/null || true
  status=0
  # Quiet: the shell would report each killed job.
  { wait "$pid"; } 2>/dev/null || status=$?
  if cmp -s "$dat" "$work/next.ref"; then
    completed=$((completed + 1))
  elif ! cmp -s "$dat" "$work/previous.ref"; then
    fail "the data file is neither the previous one nor the complete new one (exit $status)"
  fi
  "${voxbank[@]}" check "$dat" >/dev/null 2>&1 || fail "check fails on the data file"
  if [ "$signal" = TERM ] && [ $status -ne 0 ]; then
    for name in "$work/out"/.voxbank-* "$work/kit"/.voxbank-*; do
      [ -e "$name" ] && fail "a staging file outlived SIGTERM: $(basename "$name")"
    done
  fi
  "${voxbank[@]}" build "$dat" "$work/kit/previous.lst" >/dev/null 2>&1 || fail "the next build fails"
  cmp -s "$dat" "$work/previous.ref" || fail "the next build wrote other bytes"
  left=$(leftovers)
  [ -z "$left" ] || fail "left behind after the next build:$left"
done
echo "kill-test: $kills kills (build ${duration_us} us, $completed finished before the kill), previous file kept each time"

# The open: SoundBank.bin and every file of Samples/, as one fingerprint.
app=$work/app
pair() {
  {
    sha256sum <"$app/SoundBank.bin" 2>/dev/null || echo "no bank"
    (cd "$app/Samples" 2>/dev/null && sha256sum -- * 2>/dev/null) || echo "no samples"
  } | sha256sum
}
open_leftovers() {
  local found=""
  for name in .Samples.partial .Samples.previous .SoundBank.bin.partial .SoundBank.bin.ready TempFolder.lock; do
    [ -e "$app/$name" ] && found+=" $name"
  done
  echo "$found"
}
cp "$work/next.ref" "$work/out/next.dat"
cp "$work/previous.ref" "$work/out/previous.dat"
"${voxbank[@]}" open "$work/out/next.dat" >/dev/null
next_pair=$(pair)
start=$(date +%s%N)
"${voxbank[@]}" open "$work/out/previous.dat" >/dev/null
duration_us=$((($(date +%s%N) - start) / 1000))
previous_pair=$(pair)
[ "$next_pair" != "$previous_pair" ] || fail "the two opens give the same pair"
window_us=$((duration_us + 1))
completed=0
swaps=0
for kill in $(seq 1 "$kills"); do
  signal=KILL
  [ $((kill % 5)) -eq 0 ] && signal=TERM
  delay_us=$(((RANDOM * 32768 + RANDOM) % window_us))
  delay=$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))
  "${voxbank[@]}" open "$work/out/next.dat" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -s "$signal" "$pid" 2>/dev/null || true
  status=0
  { wait "$pid"; } 2>/dev/null || status=$?
  now=$(pair)
  if [ "$now" = "$next_pair" ]; then
    completed=$((completed + 1))
  elif [ "$now" != "$previous_pair" ]; then
    [ -e "$app/.SoundBank.bin.ready" ] || fail "open: SoundBank.bin and Samples/ are of different files (exit $status)"
    # Killed inside the swap: the next open completes it before its own work.
    swaps=$((swaps + 1))
    "${voxbank[@]}" open "$work/out/missing.dat" >/dev/null 2>&1 || true
    [ "$(pair)" = "$next_pair" ] || fail "open: the interrupted swap was not finished by the next open"
  fi
  "${voxbank[@]}" open "$work/out/previous.dat" >/dev/null 2>&1 || fail "open: the next open fails"
  [ "$(pair)" = "$previous_pair" ] || fail "open: the next open gave another pair"
  left=$(open_leftovers)
  [ -z "$left" ] || fail "open: left behind after the next open:$left"
done
echo "kill-test: $kills kills of open (${duration_us} us, $completed finished before the kill, $swaps inside the swap), SoundBank.bin and Samples/ one pair each time"
