#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-charts-dev libqt6sql6-sqlite libqt6sql6-ibase libqt6sql6-mysql libqt6sql6-odbc
  libgl-dev libqt6opengl6-dev libqt6openglwidgets6
  zlib1g-dev libssl-dev libicu-dev libcurl4-openssl-dev
  unixodbc unixodbc-dev odbc-mdbtools mdbtools
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  mariadb-server mariadb-client
  sqlite3
  python3 python3-openpyxl python3-xlwt python3-olefile python3-xlrd python3-dbf
  libreoffice-calc-nogui
  xvfb xauth x11-utils imagemagick
  fonts-dejavu-core
  fonts-wqy-microhei
  xdotool
  clang-format
  libexpat1-dev
  python3-xlsxwriter
  poppler-utils
  python3-msoffcrypto-tool
  python3-cryptography
  python3-uno
  python3-pil
  qt6-image-formats-plugins
  clang-tidy
  libsecret-1-dev
  mold
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # Services must not start while packages install (no init system in containers).
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
    "${missing[@]}"
fi
echo "setup: all packages present"
