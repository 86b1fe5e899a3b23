#!/usr/bin/env bash
# Shared by ./run and ./test: installs what is missing, configures and builds.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHOUJU_BUILD_DIR:-$root/build}"

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev sqlite3
  postgresql libqt6sql6-psql libpq-dev
  fonts-noto-cjk fonts-arphic-uming fonts-wqy-zenhei qt6-translations-l10n xvfb xauth
  cups cups-bsd cups-client libcups2-dev poppler-utils
  mdbtools-dev mdbtools libxlsxwriter-dev python3-openpyxl libsodium-dev zlib1g-dev unicode-data
  lintian desktop-file-utils appstream dpkg-dev man-db iproute2 strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel "$(nproc)"
