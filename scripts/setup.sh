#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: packages already present are left alone.
set -euo pipefail
PKGS=(wine wine64 wine64-tools libwine-dev xvfb xauth x11-xserver-utils x11-utils cmake ninja-build ccache
      libsqlite3-dev zlib1g-dev libjpeg-dev libicu-dev fonts-wqy-microhei fonts-wine fonts-dejavu-core
      libgtest-dev libbenchmark-dev libpng-dev liblua5.4-dev g++ python3
      libzip-dev libpugixml-dev python3-openpyxl python3-xlsxwriter unrtf
      cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
      python3-reportlab xdotool openbox xterm libxcb1-dev libx11-dev gdb file nettle-dev libjpeg-turbo-progs libgtk-3-dev)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "正在安装所需的软件包：${missing[*]}"
  if ! { $SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"; }; then
    echo "setup.sh: 无法安装所需的软件包（见上面 apt-get 的输出）：${missing[*]}" >&2
    exit 1
  fi
fi
