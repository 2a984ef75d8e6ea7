#!/usr/bin/env bash
# Installs what is needed, builds Korvo with its tests and runs the whole
# suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
. scripts/jobs.sh
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tests -j"$BUILD_JOBS"
cd build-tests
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$BUILD_JOBS"
