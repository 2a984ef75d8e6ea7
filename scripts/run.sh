#!/usr/bin/env bash
# Installs what is needed, builds Korvo and starts it, optionally opening PATH
# (an archive or a folder of loose files).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
. scripts/jobs.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$BUILD_JOBS" --target korvo korvo-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
No display found, so the Korvo window cannot open here.
- On a headless machine use the command-line tool: build/cli/korvo-cli --help
- Or run the window on a virtual display: xvfb-run -a build/app/korvo ${1:+"$1"}
MSG
  exit 1
fi
exec build/app/korvo "$@"
