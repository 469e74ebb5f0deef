#!/usr/bin/env bash
# The main job: installs what is missing, builds, prepares a scratch working directory from demo/
# and runs the program on the simulated broker: the GUI when a display is available, otherwise
# the headless runner on the demo day (faster than the GUI's clock), with its summary and report.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
twap_install_missing
twap_build build
work="${TWAP_WORKDIR:-$(pwd)/scratch/demo}"
rm -rf "$work"
mkdir -p "$work"
cp -r demo/. "$work/"
echo "Working directory: $work"

if [ -n "${DISPLAY:-}" ] && [ -x build/src/ui/twap ]; then
  exec ./build/src/ui/twap --workdir "$work"
fi

# The account of the demo: config.ini's remembered account, else the scenario's first stock one;
# its password comes from the scenario and reaches the runner through the environment only.
scenario="$work/scenario.ini"
account="$(sed -n 's/^[[:space:]]*defaultkhh[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1/p' "$work/config.ini" | head -n1)"
if [ -z "$account" ]; then
  account="$(awk '/^\[/ { if (id != "" && kind != "credit") { print id; exit }
                         id = ""; kind = ""
                         if ($0 ~ /^\[account\./) { id = substr($0, 10); sub(/\].*/, "", id) } }
                  /^kind[[:space:]]*=/ && id != "" { kind = $3 }
                  END { if (id != "" && kind != "credit") print id }' "$scenario" | head -n1)"
fi
password="$(awk -v want="[account.$account]" '
  $0 == want { inside = 1; next }
  /^\[/ { inside = 0 }
  inside && /^password[[:space:]]*=/ { sub(/^password[[:space:]]*=[[:space:]]*/, ""); sub(/[[:space:]]*(;.*)?$/, ""); print; exit }' "$scenario")"
if [ -z "$account" ] || [ -z "$password" ]; then
  echo "run.sh: no stock account with a password in $scenario" >&2
  exit 2
fi

# The demo day (09:15 to the closing auction at 15:00) runs on the virtual clock: time jumps to the
# next moment anything is due, so the whole day takes a second or two and comes out the same on
# every run. TWAP_SPEED=N runs it at N times real speed instead (180 takes about two minutes).
speed="${TWAP_SPEED:-max}"
sed -i "/^\[clock\]/,/^\[/ s/^speed[[:space:]]*=.*/speed = $speed/" "$scenario"

report="$work/report.json"
echo "Running the demo day headless (account $account, clock speed $speed); progress follows on standard error."
# The single-instance lock of the demo copy lives in the scratch directory, so a twap-run started
# elsewhere on this machine (another build, a test) does not refuse the demo, nor the demo it.
runtime="$work/.runtime"
mkdir -p "$runtime"
chmod 700 "$runtime"
status=0
XDG_RUNTIME_DIR="$runtime" TWAP_PASSWORD="$password" ./build/src/cli/twap-run run --workdir "$work" --account "$account" --start all \
  --report "$report" || status=$?
echo "Log: $work/log"
exit "$status"
