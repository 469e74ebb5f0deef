#!/usr/bin/env bash
# The main job: installs what is missing, builds, prepares a scratch working directory from demo/
# and runs the program on the simulated broker.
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
./build/src/cli/twap-run check --workdir "$work"
