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
# TWAP_BROKER=fix serves the demo's scenario from a twap-sim process of its own and runs the day
# over FIX (fix://127.0.0.1:PORT); the virtual clock is an in-process feature, so that day runs at
# TWAP_SPEED (default 360: about a minute).
broker="${TWAP_BROKER:-sim}"
if [ "$broker" = fix ]; then
  speed="${TWAP_SPEED:-360}"
else
  speed="${TWAP_SPEED:-max}"
fi
sed -i "/^\[clock\]/,/^\[/ s/^speed[[:space:]]*=.*/speed = $speed/" "$scenario"
if [ "$broker" = fix ]; then
  repo="$(pwd)"
  sim_dir="$work/broker"
  mkdir -p "$sim_dir"
  mv "$scenario" "$sim_dir/scenario.ini"
  (cd "$sim_dir" && exec "$repo/build/src/sim_server/twap-sim" --scenario scenario.ini --fix-port 0 >twap-sim.out 2>&1) &
  sim_pid=$!
  trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
  port=""
  for _ in $(seq 1 300); do
    port="$(sed -n 's/.*clients: fix:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$sim_dir/twap-sim.out" 2>/dev/null | head -n1)"
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "run.sh: twap-sim did not start: $(cat "$sim_dir/twap-sim.out" 2>/dev/null)" >&2
    exit 2
  fi
  sed -i "s#sim://scenario.ini#fix://127.0.0.1:$port#g" "$work/config.ini" "$work/address.ini"
  echo "The broker: twap-sim on port $port ($sim_dir/twap-sim.out)."
fi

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
