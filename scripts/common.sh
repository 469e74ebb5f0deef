# Shared by run.sh and test.sh: install what is missing (Debian packages only) and build.
# Sourced, not run.

TWAP_PACKAGES=(build-essential openssl libssl-dev cmake ninja-build pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n libxcb1-dev xvfb xdotool fonts-noto-cjk clang libclang-rt-14-dev libquickfix-dev libquickfix-doc)

twap_install_missing() {
  local missing=()
  for p in "${TWAP_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq >&2
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
}

# twap_ci_step NAME COMMAND...: runs a step of CI between two lines naming it, the second with the
# seconds it took.
twap_ci_step() {
  local name="$1"; shift
  local t0; t0=$(date +%s)
  echo "=== [ci] $name"
  "$@"
  echo "=== [ci] $name: $(( $(date +%s) - t0 )) s"
}

# twap_build BUILD_DIR [cmake options...]
twap_build() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}
