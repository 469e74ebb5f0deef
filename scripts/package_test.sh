#!/usr/bin/env bash
# The Debian package as a user gets it: builds it from BUILD_DIR (`cmake --build BUILD_DIR --target
# package`), unpacks it into a temporary root with dpkg-deb -x, checks that every file a user needs
# is there, makes a working directory from the unpacked demo with the unpacked twap-run (run from
# another directory, so that nothing of the build or source tree can be found) and runs its day,
# then lintian (no error allowed; its warnings are printed) and desktop-file-validate.
#
#   scripts/package_test.sh BUILD_DIR
#
# Exit 0 when everything holds, 1 on a failure (the line says which), 77 (skipped) when the tools
# are missing and cannot be installed.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: scripts/package_test.sh BUILD_DIR}" && pwd)"
fail() { echo "package test: FAILED: $*" >&2; exit 1; }

if ! command -v lintian >/dev/null || ! command -v desktop-file-validate >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    (source "$repo/scripts/common.sh" && twap_install_missing lintian desktop-file-utils) || true
  fi
fi
for tool in dpkg-deb lintian desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "package test: SKIPPED: $tool is not installed (Debian packages lintian, desktop-file-utils)"; exit 77; }
done

t0=$(date +%s)
cmake --build "$build" --target package >"$build/package.log" 2>&1 || { cat "$build/package.log" >&2; fail "the package target"; }
debs=("$build"/twap_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one twap_<version>_amd64.deb in $build, found: ${debs[*]}"
deb="${debs[0]}"
echo "package test: built $(basename "$deb") in $(( $(date +%s) - t0 )) s"

tmp="$(mktemp -d /tmp/twap_package_test.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/twap-run usr/bin/twap-sim usr/share/applications/twap.desktop \
         usr/share/icons/hicolor/scalable/apps/twap.svg usr/share/icons/hicolor/48x48/apps/twap.png \
         usr/share/icons/hicolor/256x256/apps/twap.png \
         usr/share/man/man1/twap.1.gz usr/share/man/man1/twap-run.1.gz usr/share/man/man1/twap-sim.1.gz \
         usr/share/doc/twap/copyright usr/share/doc/twap/changelog.gz \
         usr/share/twap/demo/config.ini usr/share/twap/demo/strategy.csv usr/share/twap/demo/scenario.ini; do
  [ -e "$root/$f" ] || fail "$f is not in the package"
done
if [ -x "$build/src/ui/twap" ]; then [ -x "$root/usr/bin/twap" ] || fail "usr/bin/twap is not in the package"; fi
dpkg-deb -f "$deb" Depends | grep -q "libquickfix" || fail "the package does not declare its libraries: $(dpkg-deb -f "$deb" Depends)"

# Every manual page renders without a complaint of man.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings="$(man -l -Tutf8 "$page" 2>&1 >/dev/null || true)"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# The unpacked programs, from another directory: init makes the working directory from the
# unpacked demo, run runs its day on the virtual clock.
mkdir -p "$tmp/elsewhere" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cd "$tmp/elsewhere"
"$root/usr/bin/twap-run" init day >"$tmp/init.txt" 2>&1 || { cat "$tmp/init.txt" >&2; fail "twap-run init"; }
grep -q "from $root/usr/share/twap/demo" "$tmp/init.txt" || fail "init did not take the unpacked demo: $(cat "$tmp/init.txt")"
if "$root/usr/bin/twap-run" init day >/dev/null 2>&1; then fail "init overwrote a working directory"; fi
XDG_RUNTIME_DIR="$tmp/runtime" TWAP_PASSWORD=123456 "$root/usr/bin/twap-run" run --workdir day --speed max \
  --report day/report.json >"$tmp/run.out" 2>"$tmp/run.err" || { cat "$tmp/run.out" "$tmp/run.err" >&2; fail "twap-run run on the unpacked demo"; }
[ "$(grep -c ' -2 ' "$tmp/run.out")" -eq 5 ] || { cat "$tmp/run.out" >&2; fail "the demo's five strategies did not all finish"; }
[ -s day/report.json ] || fail "no report"
# Nothing of the build or the source tree is named in the programs.
for exe in "$root"/usr/bin/*; do
  if grep -qaF -e "$build" -e "$repo/" "$exe"; then fail "$(basename "$exe") names the build or source tree"; fi
done
echo "package test: the unpacked twap-run ran the unpacked demo day from $tmp/elsewhere"

desktop-file-validate "$root/usr/share/applications/twap.desktop" || fail "desktop-file-validate"
t1=$(date +%s)
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1 || true
grep -v "running with root privileges" "$tmp/lintian.txt" | sed 's/^/package test: lintian: /'
if grep -q "^E: " "$tmp/lintian.txt"; then fail "lintian reports errors"; fi
echo "package test: lintian without errors ($(( $(date +%s) - t1 )) s); the whole test $(( $(date +%s) - t0 )) s"
