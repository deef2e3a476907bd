#!/usr/bin/env bash
# Installs what is missing, builds Quillon and starts it on the desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Quillon needs a desktop: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  exit 1
fi
bash scripts/setup.sh run
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/gui/quillon
