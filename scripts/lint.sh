#!/usr/bin/env bash
# The tree's static checks: every C and C++ file laid out as .clang-format
# says, and clang-tidy with the checks of .clang-tidy on every source file
# that a configured build compiles. Fails on any finding.
#   scripts/lint.sh [BUILD_DIR]   (default: build-clang, else build)
# LINT_JOBS sets how many files are checked at once (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root/build-clang}
[ -f "$build_dir/compile_commands.json" ] || build_dir=$root/build
log=$(mktemp "${TMPDIR:-/tmp}/voxbank-lint-XXXXXX")
trap 'rm -f "$log"' EXIT
# Layout first: a file that clang-format would change is named with the
# lines it would change.
if ! (cd "$root" && git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror); then
  echo "lint: files differ from .clang-format (clang-format -i FILE lays one out)" >&2
  exit 1
fi
status=0
run-clang-tidy -p "$build_dir" -j "${LINT_JOBS:-$(nproc)}" -quiet \
  "$root/(cli|platform|player|samplescope|voxbank|tests|bench|fuzz)/" >"$log" 2>&1 || status=$?
# Only the findings, without clang-tidy's counts of suppressed warnings.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ": (error|warning|note): |^[[:space:]]+[|^~]" || true
if [ $status -ne 0 ]; then
  echo "lint: clang-tidy found faults (checks in .clang-tidy)" >&2
  exit 1
fi
echo "lint: clang-tidy clean"
