#!/usr/bin/env bash
# Runs a command on a private virtual X display (Xvfb chooses a free display number itself and
# tells it through a pipe once it accepts clients). Exits 77, with the reason, when Xvfb cannot
# start; otherwise with the command's status.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
if ! read -r -t 60 number <"$dir/display" || [ -z "$number" ]; then
  echo "SKIP: Xvfb could not start: $(tail -n 3 "$dir/xvfb.log" | tr '\n' ' ')"
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  exit 77
fi
status=0
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@" || status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit "$status"
