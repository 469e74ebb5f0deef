#!/usr/bin/env bash
# Renders the program's icon (resources/icons/twap.svg) into the PNG sizes of the hicolor icon
# theme, resources/icons/hicolor/NxN/apps/twap.png, which are committed and installed with the
# SVG. Run it again after changing the SVG. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
twap_install_missing librsvg2-bin
for size in 16 22 24 32 48 64 128 256; do
  dir="resources/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" resources/icons/twap.svg -o "$dir/twap.png"
done
echo "icons: $(ls resources/icons/hicolor | tr '\n' ' ')"
