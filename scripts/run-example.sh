#!/usr/bin/env bash
# Sets up and builds, then runs the main job on the bundled example: the
# example kit's samples are made with sox, compiled into a data file, checked
# and opened again.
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
