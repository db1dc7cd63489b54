#!/usr/bin/env bash
# Installs what Quenda needs on Debian 12. Idempotent: apt-get runs only when a package is
# missing, npm only when the lockfile changed since the last install.
#   scripts/deps.sh run    packages to build and launch the app
#   scripts/deps.sh test   everything the tests, fuzzers and test peers need as well
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}

build_pkgs=(
  cmake ninja-build ccache g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libqt6svg6
  qcoro-qt6-dev nlohmann-json3-dev libssl-dev openssl
  libyaml-cpp-dev libzip-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libpcre2-dev
  fonts-noto-cjk fonts-katex fonts-material-design-icons-iconfont qt6-translations-l10n
)
test_pkgs=(
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick x11-utils
  nodejs npm
)

pkgs=("${build_pkgs[@]}")
[ "$mode" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  # node and npm may come from elsewhere than Debian; accept any working copy.
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "[deps] installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$mode" = test ]; then
  stamp=node_modules/.quenda-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    echo "[deps] npm ci"
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json "$stamp"
  fi
fi
