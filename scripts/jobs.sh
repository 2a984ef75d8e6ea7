# Sourced by the build scripts: BUILD_JOBS, the parallel build and test
# jobs, is the number of processors but at most 8 (the machines are shared).
BUILD_JOBS=$(nproc 2>/dev/null || echo 2)
if [ "$BUILD_JOBS" -gt 8 ]; then
    BUILD_JOBS=8
fi
