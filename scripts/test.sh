#!/usr/bin/env bash
# Installs what is missing, builds every test, benchmark and measuring tool
# with AddressSanitizer and UndefinedBehaviorSanitizer, fuzzes the PNG reader
# and a conversion row for a bounded time (any finding fails the run) and runs
# the tests through ctest, as many at once as the machine has processors;
# among them each benchmark runs once, briefly. Everything runs with a
# temporary folder and a runtime folder of its own, in a folder of a short
# name that the run makes under /tmp (so that the session folder's sockets
# fit in a socket address wherever the checkout stands) and removes. Both
# must be empty again afterwards, and the machine's session folder, the
# user's data folder of the program and the user's config folder of the
# program as they were before: a test leaves nothing behind and touches
# nothing of the machine's or the user's.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
cmake --preset asan
cmake --build --preset asan

root=$(mktemp -d /tmp/quillon-test.XXXXXX)
trap 'rm -rf "$root"' EXIT
# Tests that run a process as another user reach their folders through it.
chmod 0711 "$root"
tmp="$root/tmp"
mkdir -m 0711 "$tmp"
export TMPDIR="$tmp"
# Without a runtime folder Qt makes one in the temporary folder; the run gets
# its own, for the user alone as the session folder must be.
runtime="$root/run"
mkdir -m 0700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
# The tests' longest waits for an event, multiplied: the sanitizers and a
# machine busy with other work slow everything down.
export QUILLON_TEST_WAIT_SCALE="${QUILLON_TEST_WAIT_SCALE:-4}"

# What no test may touch, listed with every entry's type, mode, owner, size
# and time of change.
watched=("/tmp/quillon-$(id -u)" "${XDG_DATA_HOME:-$HOME/.local/share}/quillon"
         "${XDG_CONFIG_HOME:-$HOME/.config}/Vondrel")
snapshot() {
  local folder
  for folder in "${watched[@]}"; do
    if [ -e "$folder" ] || [ -L "$folder" ]; then
      find "$folder" -printf '%p %y %m %U %s %T@\n' | sort
    else
      echo "$folder is absent"
    fi
  done
}
before=$(snapshot)

bash fuzz/run.sh 60
ctest --preset asan --parallel "$(nproc)"

# Both folders of the run must be empty again; the program's session folder
# in the runtime folder too, since a test that makes one removes it.
expect_empty() {
  local left
  left=$(find "$2" -mindepth 1 -maxdepth 1)
  if [ -n "$left" ]; then
    echo "The tests left these in their $1 folder:" >&2
    echo "$left" >&2
    exit 1
  fi
}
expect_empty temporary "$tmp"
expect_empty runtime "$runtime"
after=$(snapshot)
if [ "$after" != "$before" ]; then
  echo "The tests changed folders of the machine's or the user's:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
