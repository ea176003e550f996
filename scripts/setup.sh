#!/usr/bin/env bash
# Installs what the build needs (when missing and run as root), then
# configures and builds. Extra CMake options may be given as arguments.
# BUILD_DIR chooses the build folder (default: build). SETUP_STEPS names
# the steps to take (default "packages build"; CI installs once, then
# configures and builds each configuration side by side).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

packages=(cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-tidy libgtest-dev sox flac pkg-config libasound2-dev libasound2-plugins libxcb1-dev libxcb-shm0-dev libpng-dev libsndfile1-dev libsoxr-dev qt6-base-dev libgtk-3-dev hydrogen-drumkits pulseaudio pulseaudio-utils alsa-utils xvfb xauth help2man python3 python3-jsonschema dpkg-dev lintian fakeroot)
steps=${SETUP_STEPS:-packages build}

install_packages() {
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${missing[@]}" || {
      apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"
    }
  else
    echo "missing packages: ${missing[*]} (run as root, or install them, then run again)" >&2
    exit 1
  fi
fi
}

configure_and_build() {
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
else
  cmake -S "$root" -B "$build_dir" "$@" >/dev/null
fi
cmake --build "$build_dir" -j "${BUILD_JOBS:-$(nproc)}" ${BUILD_LOAD:+-- -l "$BUILD_LOAD"}
}

[[ " $steps " == *" packages "* ]] && install_packages
[[ " $steps " == *" build "* ]] && configure_and_build "$@"
exit 0
