#!/usr/bin/env bash
# Renders every window of the program in both languages into docs/screenshots (or the directory
# given) on a 1280x800 virtual X display with a window manager, so that each picture holds the
# title bar the window manager draws: Xvfb and openbox (Debian packages xvfb and openbox).
# Run from the repository's top directory after a build into build/.
set -eu
out="${1:-docs/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
twap="$(pwd)/build/src/ui/twap"
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (apt-get install xvfb openbox)"; exit 1; }
done
dir="$(mktemp -d)"
wm="" xvfb=""
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
if ! read -r -t 60 number <"$dir/display" || [ -z "$number" ]; then
  echo "Xvfb could not start: $(tail -n 3 "$dir/xvfb.log" | tr '\n' ' ')"
  exit 1
fi
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
openbox >"$dir/openbox.log" 2>&1 &
wm=$!
sleep 1
# The demo's working directory holds the licence text the disclaimer shows.
(cd demo && "$twap" --screenshots "$out")
