#!/usr/bin/env bash
# Sets up and builds, then runs the main job on the bundled example: the
# example kit's samples are made with sox, compiled into a data file, checked
# and opened again; then samplescope plays the kit's first sample (through the
# null output, which keeps time and plays nothing, on a machine without a
# sound card).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"

work=$build_dir/example
rm -rf "$work"
mkdir -p "$work/kit"
cp -r "$root/examples/app" "$work/app"
"$root/examples/make-kit.sh" "$work/kit"

voxbank=("$build_dir/voxbank" --app-folder "$work/app")
"${voxbank[@]}" build "$work/kit.dat" "$work/kit/kit.lst"
"${voxbank[@]}" check "$work/kit.dat"
"${voxbank[@]}" open "$work/kit.dat"
echo "data file: $work/kit.dat"

first_sample=$(grep -m1 '^[0-9]*=' "$work/kit/kit.lst" | cut -d, -f11)
has_sound_card() {
  compgen -G '/dev/snd/pcmC*D*p' >/dev/null || return 1
  ! command -v aplay >/dev/null || aplay -l 2>/dev/null | grep -q '^card '
}
samplescope=("$build_dir/samplescope" play "$first_sample")
if [ -n "${SAMPLESCOPE_OUTPUT:-}" ]; then
  echo "playing $first_sample through SAMPLESCOPE_OUTPUT=$SAMPLESCOPE_OUTPUT"
  "${samplescope[@]}"
elif has_sound_card; then
  echo "playing $first_sample on the sound card"
  "${samplescope[@]}"
else
  echo "no sound card found: playing $first_sample through the null output (no sound)"
  "${samplescope[@]}" --output null
fi
