#!/usr/bin/env bash
# Builds the fuzz targets with clang (-fsanitize=fuzzer,address,undefined) in
# build-fuzz/ and runs each of them for SECONDS seconds, two at a time.
#
#   fuzz/run.sh SECONDS [TARGET...]      targets: archive dds lz4 lz4_state gametext
#
# The corpus of each target is put together in build-fuzz/runs/<target>/
# at run time: the committed seeds and regressions, larger generated seeds,
# and the peer archives, DDS files and LZ4 test inputs of ../shared/testdata
# when they are there. libFuzzer runs every input of the corpus before it
# mutates any, so the seeds and regressions are replayed first. Crashing,
# leaking, slow and out-of-memory inputs of a run land in
# build-fuzz/runs/<target>/artifacts/<run>/; keep each one as
# fuzz/regressions/<target>/<name> once fixed. The script fails when a
# target found anything or did not run to its end.
# Environment: JOBS (targets run at once, default 2), FUZZ_CXX (clang++).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
. scripts/jobs.sh


if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run.sh SECONDS [archive|dds|lz4|lz4_state|gametext ...]" >&2
    exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(archive dds lz4 lz4_state gametext)
jobs=${JOBS:-2}
cxx=${FUZZ_CXX:-clang++}
build=$src/build-fuzz
work=$build/runs
testdata=$src/../shared/testdata

[ -n "${FUZZ_CXX:-}" ] || bash scripts/deps.sh --fuzz
command -v "$cxx" >/dev/null || { echo "fuzz/run.sh: $cxx not found" >&2; exit 1; }
run=$(date +%Y%m%d-%H%M%S)

cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVO_FUZZ=ON -DKORVO_SANITIZE=ON -DKORVO_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j"$BUILD_JOBS" --target fuzz_make_seeds $(printf 'fuzz_%s ' "${targets[@]}")

# Options per target: the largest input, the memory limit (the archive
# target's work buffers and the 1 GiB compressor state count), the time one
# input may take.
options() {
    case $1 in
    archive) echo "-max_len=65536 -rss_limit_mb=3072 -timeout=30" ;;
    dds) echo "-max_len=2200000 -rss_limit_mb=2048 -timeout=10" ;;
    lz4) echo "-max_len=70000 -rss_limit_mb=2048 -timeout=10" ;;
    lz4_state) echo "-max_len=4096 -rss_limit_mb=3072 -malloc_limit_mb=2048 -timeout=60" ;;
    gametext) echo "-max_len=8192 -rss_limit_mb=2048 -timeout=10" ;;
    esac
}

# Copies the files below $1 of at most $2 bytes matching the find pattern $3.
add_seeds() {
    local from=$1 max=$2 pattern=$3 into=$4
    [ -d "$from" ] || return 0
    find "$from" -type f -name "$pattern" -size -"$((max + 1))"c -print0 |
        while IFS= read -r -d '' f; do
            cp "$f" "$into/$(echo "${f#"$from"/}" | tr '/' '_')"
        done
}

rm -rf "$work/generated"
"$build/fuzz/fuzz_make_seeds" --large "$work/generated"
for t in "${targets[@]}"; do
    corpus=$work/$t/corpus
    mkdir -p "$corpus" "$work/$t/artifacts/$run"
    add_seeds "$src/fuzz/seeds/$t" 100000000 '*' "$corpus"
    add_seeds "$src/fuzz/regressions/$t" 100000000 '*' "$corpus"
    add_seeds "$work/generated/$t" 100000000 '*' "$corpus"
    case $t in
    archive) add_seeds "$testdata/peer-archives" 65536 '*.ba2' "$corpus" ;;
    dds) add_seeds "$testdata/peer-archives" 2200000 '*.dds' "$corpus" ;;
    lz4) add_seeds "$testdata/lz4-highmem" 70000 '*.bin' "$corpus" ;;
    esac
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# A target's leaks that are not Korvo's are left out through
# fuzz/lsan-<target>.supp, each with why.
# The archive target's 512 MiB buffers are refused by the sanitizer's
# allocator on purpose (see targets.cpp); its warning for each is dropped
# from the log. The fuzzer's exit status goes to build-fuzz/runs/<target>/status.
run_one() {
    local t=$1
    local lsan=${LSAN_OPTIONS:-}
    [ -f "$src/fuzz/lsan-$t.supp" ] && lsan="suppressions=$src/fuzz/lsan-$t.supp${lsan:+:$lsan}"
    # shellcheck disable=SC2046
    { LSAN_OPTIONS=$lsan "$build/fuzz/fuzz_$t" $(options "$t") -max_total_time="$seconds" -print_final_stats=1 \
        -dict="$src/fuzz/dict/$t.dict" -artifact_prefix="$work/$t/artifacts/$run/" \
        "$work/$t/corpus" 2>&1
      echo $? >"$work/$t/status"
    } | grep --line-buffered -v 'AddressSanitizer failed to allocate 0x20000000 bytes' >"$work/$t/fuzz.log" || true
}

running=0
for t in "${targets[@]}"; do
    echo "fuzzing $t for ${seconds}s (log: build-fuzz/runs/$t/fuzz.log)"
    rm -f "$work/$t/status"
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

status=0
for t in "${targets[@]}"; do
    echo "== $t"
    grep -E '^INFO: seed corpus:' "$work/$t/fuzz.log" || true
    grep -E '^stat::number_of_executed_units|^Done ' "$work/$t/fuzz.log" || true
    found=$(find "$work/$t/artifacts/$run" -type f | wc -l)
    if [ "$found" -gt 0 ]; then
        echo "   $found finding(s) in build-fuzz/runs/$t/artifacts/$run/:"
        find "$work/$t/artifacts/$run" -type f -printf '     %f\n'
        status=1
    fi
    code=$(cat "$work/$t/status" 2>/dev/null || echo none)
    if [ "$code" != 0 ] || ! grep -q '^Done ' "$work/$t/fuzz.log"; then
        echo "   the fuzzer did not run to its end (exit status $code); see build-fuzz/runs/$t/fuzz.log"
        tail -n 20 "$work/$t/fuzz.log" | sed 's/^/     /'
        status=1
    fi
done
exit $status
