#!/usr/bin/env bash
# Installs what is missing, builds Quillon and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh run
cmake --preset release
cmake --build --preset release
if [ ! -x build/release/app/quillon ]; then
  echo "Quillon's windows are not built yet: the build above made its libraries only."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Quillon needs a desktop: no DISPLAY or WAYLAND_DISPLAY is set." >&2
  exit 1
fi
exec build/release/app/quillon
