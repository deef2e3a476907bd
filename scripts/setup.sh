#!/usr/bin/env bash
# Installs the Debian packages that Quillon needs, only those that are
# missing, without questions. Usage: scripts/setup.sh [run|test|bench]
set -euo pipefail

kind="${1:-run}"
# fonts-dejavu-core: the windows ask for Verdana and fall back to a sans-serif
# font, so at least one must be there.
packages=(cmake ninja-build g++ qt6-base-dev zlib1g-dev libjpeg62-turbo-dev fonts-dejavu-core)
# The placement test runs the program under an X server of its own with a
# window manager, and moves and closes its window with the X tools; the
# frame tests play a window manager themselves through libxcb. The test
# build builds the benchmarks too and runs each once, the peak-memory script
# (under /usr/bin/time) among them.
case "$kind" in
  test)  packages+=(libgtest-dev libpng-dev clang libclang-rt-14-dev xvfb openbox xdotool x11-utils libxcb1-dev
                    libbenchmark-dev time) ;;
  bench) packages+=(libbenchmark-dev libpng-dev time) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
