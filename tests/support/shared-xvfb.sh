#!/usr/bin/env bash
# One Xvfb server for the tests of a run that can share a display, started
# and stopped by a CTest fixture; tests that kill their display start their
# own. The display's name (":N") is written to FILE, which the tests read.
#   shared-xvfb.sh start FILE | stop FILE
set -euo pipefail
file=$2
case $1 in
start)
  rm -f "$file" "$file.number" "$file.pid"
  # A session of its own, with no descriptor of CTest's, so that the server
  # outlives this script and CTest does not wait for it.
  setsid Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset \
    </dev/null >/dev/null 2>&1 3>"$file.number" &
  echo $! >"$file.pid"
  for _ in $(seq 200); do
    if grep -q '^[0-9][0-9]*$' "$file.number" 2>/dev/null; then
      echo ":$(cat "$file.number")" >"$file"
      echo "shared display $(cat "$file")"
      exit 0
    fi
    sleep 0.1
  done
  echo "Xvfb did not start within 20 s" >&2
  kill "$(cat "$file.pid")" 2>/dev/null || true
  exit 1
  ;;
stop)
  [ -f "$file.pid" ] && kill "$(cat "$file.pid")" 2>/dev/null || true
  rm -f "$file" "$file.number" "$file.pid"
  ;;
esac
