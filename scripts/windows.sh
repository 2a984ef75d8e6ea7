#!/usr/bin/env bash
# Builds Korvo for 64-bit Windows on Debian 12 and tests it under Wine.
#
#   bash scripts/windows.sh [STEP...]
#
# Steps, in order (all of them when none is named):
#   deps     install MinGW-w64, its zlib and Wine (apt-get), with a deb-src
#            line for bookworm main when apt has none
#   lz4      liblz4, static, from Debian's source package lz4
#   qtcore   QtCore and QtTest from Debian's qtbase-opensource-src (no GUI)
#   qt       the whole QtBase with QtGui, QtWidgets and the qwindows plugin
#   build    cross-build Korvo (cmake/mingw-w64.cmake) against the fullest Qt
#            in the cache: with the window when `qt` is there, engine and
#            command line only otherwise
#   test     run the test programs under wine64
#   same     pack the same folders on Linux and under Wine, compare the bytes
#   package  korvo.exe, korvo-cli.exe, the Qt and MinGW DLLs and the
#            qwindows plugin in build-windows/Korvo-windows (and its .zip)
#   ci       what .ci/run runs: all of the above that fits the time left,
#            saying what ran and what did not (step_ci below)
#
# liblz4 and Qt are built once into KORVO_WINDOWS_CACHE (default
# ~/.cache/korvo-windows), each in a folder named after the source package's
# version and a hash of its configure flags, and reused when present.
# Builds run under `nice -n 15` with KORVO_WINDOWS_JOBS jobs (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CACHE=${KORVO_WINDOWS_CACHE:-$HOME/.cache/korvo-windows}
JOBS=${KORVO_WINDOWS_JOBS:-6}
BUILD=${KORVO_WINDOWS_BUILD:-$ROOT/build-windows}
TRIPLE=x86_64-w64-mingw32
NICE="nice -n 15"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

say() { printf '== windows: %s\n' "$*"; }
stamp() { date +%s; }
took() { say "$1 took $(( $(stamp) - $2 )) s"; }

LZ4_FLAGS="-DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DLZ4_BUILD_CLI=OFF -DLZ4_BUILD_LEGACY_LZ4C=OFF -DCMAKE_BUILD_TYPE=Release"
QT_COMMON_FLAGS="-xplatform win32-g++ -device-option CROSS_COMPILE=$TRIPLE- -opensource -confirm-license -release -nomake tests -nomake examples -no-dbus -no-icu -qt-zlib -qt-pcre -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent"
QT_CORE_FLAGS="$QT_COMMON_FLAGS -no-gui -no-widgets -no-opengl"
QT_FULL_FLAGS="$QT_COMMON_FLAGS -opengl desktop -no-feature-tabletevent -no-feature-printer"

hash_of() { printf '%s' "$*" | sha1sum | cut -c1-10; }
source_version() {
  # awk reads to the end: an early exit would end apt-cache by SIGPIPE,
  # which pipefail turns into a failure.
  apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ && v == "" { v = $2 } END { print v }'
}

# The cache folders, named from what apt serves and the flags above.
cache_names() {
  LZ4_VERSION=$(source_version lz4)
  QT_VERSION=$(source_version qtbase-opensource-src)
  if [ -z "$LZ4_VERSION" ] || [ -z "$QT_VERSION" ]; then
    echo "apt knows no source package lz4 or qtbase-opensource-src: run '$0 deps' first" >&2
    return 1
  fi
  LZ4_PREFIX=$CACHE/lz4-$LZ4_VERSION-$(hash_of "$LZ4_FLAGS")
  QT_CORE_PREFIX=$CACHE/qtbase-$QT_VERSION-core-$(hash_of "$QT_CORE_FLAGS")
  QT_FULL_PREFIX=$CACHE/qtbase-$QT_VERSION-full-$(hash_of "$QT_FULL_FLAGS")
}

step_deps() {
  local t; t=$(stamp)
  local packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev
                  cmake make perl python3 pkg-config zip qtbase5-dev-tools)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  local update=0
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    say "adding a deb-src line for bookworm main"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      | $SUDO tee /etc/apt/sources.list.d/korvo-deb-src.sources >/dev/null
    update=1
  fi
  [ -z "$(source_version lz4)" ] && update=1
  [ "$update" = 1 ] || [ ${#missing[@]} -gt 0 ] && $SUDO apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  took deps "$t"
}

# Unpacks Debian's source package $1 into $CACHE/src and prints its folder.
unpack_source() {
  local name=$1 version=$2
  local dir=$CACHE/src/$name-$version
  if [ ! -d "$dir" ]; then
    mkdir -p "$CACHE/src/tmp-$name"
    (cd "$CACHE/src/tmp-$name" && apt-get source -qq --only-source "$name=$version" >/dev/null 2>&1)
    local unpacked
    unpacked=$(find "$CACHE/src/tmp-$name" -mindepth 1 -maxdepth 1 -type d -print -quit)
    mv "$unpacked" "$dir"
    rm -rf "$CACHE/src/tmp-$name"
  fi
  printf '%s\n' "$dir"
}

step_lz4() {
  cache_names
  if [ -f "$LZ4_PREFIX/.done" ]; then say "liblz4 $LZ4_VERSION: in the cache ($LZ4_PREFIX)"; return; fi
  local t; t=$(stamp)
  local src; src=$(unpack_source lz4 "$LZ4_VERSION")
  local build=$CACHE/build/lz4-$LZ4_VERSION
  rm -rf "$build" "$LZ4_PREFIX"
  # shellcheck disable=SC2086
  $NICE cmake -S "$src/build/cmake" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$LZ4_PREFIX" $LZ4_FLAGS >/dev/null
  $NICE cmake --build "$build" -j"$JOBS" >/dev/null
  cmake --install "$build" >/dev/null
  touch "$LZ4_PREFIX/.done"
  rm -rf "$build"
  took "liblz4 $LZ4_VERSION" "$t"
}

# Configures and builds QtBase with flags $2 into prefix $1.
build_qt() {
  local prefix=$1 flags=$2 what=$3
  local src; src=$(unpack_source qtbase-opensource-src "$QT_VERSION")
  local build=$CACHE/build/$(basename "$prefix")
  rm -rf "$build" "$prefix"
  mkdir -p "$build"
  say "configuring QtBase $QT_VERSION ($what) in $build, log in $build/log"
  # shellcheck disable=SC2086
  (cd "$build" && $NICE "$src/configure" -prefix "$prefix" $flags >"$build/log" 2>&1) \
    || { tail -n 40 "$build/log"; return 1; }
  say "building QtBase ($what)"
  (cd "$build" && $NICE make -j"$JOBS" >>"$build/log" 2>&1 && make install >>"$build/log" 2>&1) \
    || { tail -n 40 "$build/log"; return 1; }
  touch "$prefix/.done"
  rm -rf "$build"
}

step_qtcore() {
  cache_names
  if [ -f "$QT_CORE_PREFIX/.done" ]; then say "QtCore $QT_VERSION: in the cache ($QT_CORE_PREFIX)"; return; fi
  local t; t=$(stamp)
  build_qt "$QT_CORE_PREFIX" "$QT_CORE_FLAGS" "QtCore and QtTest"
  took "QtCore and QtTest $QT_VERSION" "$t"
}

step_qt() {
  cache_names
  if [ -f "$QT_FULL_PREFIX/.done" ]; then say "QtBase $QT_VERSION: in the cache ($QT_FULL_PREFIX)"; return; fi
  local t; t=$(stamp)
  build_qt "$QT_FULL_PREFIX" "$QT_FULL_FLAGS" "with QtGui and QtWidgets"
  took "QtBase $QT_VERSION with widgets" "$t"
}

# The fullest Qt in the cache: QT_PREFIX and WITH_GUI (ON or OFF).
choose_qt() {
  cache_names
  if [ -f "$QT_FULL_PREFIX/.done" ]; then
    QT_PREFIX=$QT_FULL_PREFIX WITH_GUI=ON
  elif [ -f "$QT_CORE_PREFIX/.done" ]; then
    QT_PREFIX=$QT_CORE_PREFIX WITH_GUI=OFF
  else
    echo "no Qt for Windows in $CACHE: run '$0 qtcore' or '$0 qt' first" >&2
    return 1
  fi
  [ -f "$LZ4_PREFIX/.done" ] || { echo "no liblz4 for Windows in $CACHE: run '$0 lz4' first" >&2; return 1; }
}

step_build() {
  choose_qt
  local t; t=$(stamp)
  if [ -f "$BUILD/CMakeCache.txt" ] && ! grep -q "^KORVO_BUILD_GUI:BOOL=$WITH_GUI\$" "$BUILD/CMakeCache.txt"; then
    rm -rf "$BUILD"
  fi
  say "building Korvo for Windows in $BUILD (window: $WITH_GUI, Qt: $QT_PREFIX)"
  export PKG_CONFIG_LIBDIR=$LZ4_PREFIX/lib/pkgconfig PKG_CONFIG_PATH=
  export KORVO_WINDOWS_PREFIX="$QT_PREFIX;$LZ4_PREFIX"
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_GUI="$WITH_GUI" -DCMAKE_PREFIX_PATH="$QT_PREFIX;$LZ4_PREFIX" >/dev/null
  $NICE cmake --build "$BUILD" -j"$JOBS"
  took "Korvo's build" "$t"
}

# Wine in a prefix of its own in the cache, finding the Qt and MinGW DLLs.
# Wine passes no QT_* variable from the environment to the program: those
# the tests need are set in the prefix's registry (HKCU\Environment).
setup_wine() {
  local runtime
  runtime=$(dirname "$($TRIPLE-g++-posix -print-file-name=libstdc++-6.dll)")
  WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
  export WINEPREFIX=$CACHE/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPATH="Z:$QT_PREFIX/bin;Z:$runtime;Z:/usr/$TRIPLE/lib"
  if [ ! -f "$WINEPREFIX/.korvo-ready" ]; then
    say "making the Wine prefix $WINEPREFIX"
    "$WINE" wineboot --init >/dev/null 2>&1
    for v in QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1; do
      "$WINE" reg add 'HKCU\Environment' /v "${v%%=*}" /d "${v#*=}" /f >/dev/null 2>&1
    done
    "$(dirname "$WINE")/wineserver" -w 2>/dev/null || true
    touch "$WINEPREFIX/.korvo-ready"
  fi
}

# Test programs not run under Wine, each with why (none at present: the
# cases that need what Windows lacks skip with their reason). The programs
# ctest itself leaves out on Windows are named in tests/CMakeLists.txt.
WINE_NOT_RUN=()

# The test programs built that ctest does not run on Windows: not added as
# a test there, or disabled.
left_out_by_ctest() {
  (cd "$BUILD" && ctest --show-only=json-v1) | python3 -c '
import json, os, sys
tests = json.load(sys.stdin)["tests"]
run = {t["name"] for t in tests
       if not any(p["name"] == "DISABLED" and p["value"] for p in t.get("properties", []))}
built = sorted(f[:-4] for f in os.listdir(sys.argv[1]) if f.startswith("test_") and f.endswith(".exe"))
print(", ".join(b for b in built if b not in run) or "none")' "$BUILD/tests"
}

step_test() {
  choose_qt
  setup_wine
  local t; t=$(stamp)
  local exclude="" entry
  for entry in ${WINE_NOT_RUN[@]+"${WINE_NOT_RUN[@]}"}; do
    say "not run under Wine: ${entry}"
    exclude+="${exclude:+|}^${entry%%:*}\$"
  done
  [ "$WITH_GUI" = ON ] || say "not run: the window tests (no QtWidgets for Windows in the cache; '$0 qt' builds it)"
  say "built, not run under Wine (tests/CMakeLists.txt: they need an X server, or check the Linux desktop's install): $(left_out_by_ctest)"
  say "running the tests under Wine"
  local rc=0
  # A program that fails is run once more, its first output kept above:
  # on a loaded machine a korvo-cli run under Wine has once come back with
  # no exit status (test_cli_usage, once in many runs; the runs of the
  # tests now say why in their stderr). A program that fails twice fails
  # the step.
  (cd "$BUILD" && ctest -j"${KORVO_WINDOWS_TEST_JOBS:-4}" --output-on-failure --timeout 900 \
    --repeat until-pass:2 ${exclude:+-E "$exclude"}) || rc=$?
  took "the tests under Wine" "$t"
  return $rc
}

# The korvo-cli of a Linux build beside this one (made when missing).
# It is configured without the Windows build's pkg-config setting, which
# would otherwise hand it the Windows liblz4.
linux_cli() {
  local build=${KORVO_LINUX_BUILD:-$ROOT/build-tests}
  local linux_env=(env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_PATH -u KORVO_WINDOWS_PREFIX)
  if [ ! -f "$build/CMakeCache.txt" ]; then
    "${linux_env[@]}" cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  "${linux_env[@]}" cmake --build "$build" -j"$JOBS" --target korvo-cli >/dev/null || return 1
  LINUX_CLI=$build/cli/korvo-cli
  [ -x "$LINUX_CLI" ]
}

# The same folders packed by korvo-cli on Linux and by korvo-cli.exe under
# Wine give the same archive, byte for byte (names beyond ASCII included);
# each extracts the other's archive to the same files, and lists it in the
# same bytes.
step_same() {
  choose_qt
  setup_wine
  linux_cli || { say "FAILED: no korvo-cli for Linux to compare with"; return 1; }
  local t; t=$(stamp)
  local work; work=$(mktemp -d)
  local win="$WINE $BUILD/cli/korvo-cli.exe"
  local mod=$work/mod
  mkdir -p "$mod/meshes/sub" "$mod/textures" "$mod/scripts" "$mod/caf$(printf '\xc3\xa9')"
  printf 'plain text\n%.0s' $(seq 1 400) >"$mod/meshes/a.nif"
  head -c 200000 /dev/urandom >"$mod/meshes/sub/noise.bin"
  printf 'script\n' >"$mod/scripts/c.pex"
  printf '\xd0\xb6\n' >"$mod/$(printf '\xd0\xb6').txt"
  printf '\xe6\x97\xa5\xe6\x9c\xac\n' >"$mod/textures/$(printf '\xe6\x97\xa5\xe6\x9c\xac').txt"
  printf 'na\xc3\xafve\n' >"$mod/caf$(printf '\xc3\xa9')/na$(printf '\xc3\xaf')ve.txt"
  local failed=0 kind
  for kind in "" "--version 8 --zlib 9" "--lz4 1 --format general" "--share --store-all"; do
    rm -f "$work/linux.ba2" "$work/windows.ba2"
    # shellcheck disable=SC2086
    "$LINUX_CLI" create -o "$work/linux.ba2" $kind -C "$mod" . >/dev/null || failed=1
    # shellcheck disable=SC2086
    $win create -o "$work/windows.ba2" $kind -C "$mod" . >/dev/null 2>"$work/err" || { cat "$work/err"; failed=1; }
    if cmp -s "$work/linux.ba2" "$work/windows.ba2"; then
      say "same bytes: create ${kind:-(defaults)}: $(stat -c %s "$work/linux.ba2") bytes, sha1 $(sha1sum <"$work/linux.ba2" | cut -c1-12)"
    else
      say "DIFFERENT: create ${kind:-(defaults)}: $(cmp "$work/linux.ba2" "$work/windows.ba2" | head -n 1)"
      failed=1
    fi
    rm -rf "$work/x1" "$work/x2"
    "$LINUX_CLI" extract "$work/windows.ba2" "$work/x1" >/dev/null || failed=1
    $win extract "$work/linux.ba2" "$work/x2" >/dev/null 2>&1 || failed=1
    if diff -r "$work/x1" "$mod" >/dev/null && diff -r "$work/x2" "$mod" >/dev/null; then
      say "same files: each extracts the other's archive to the folder packed"
    else
      say "DIFFERENT files extracted"; failed=1
    fi
    "$LINUX_CLI" list "$work/windows.ba2" >"$work/list1" || failed=1
    $win list "$work/linux.ba2" >"$work/list2" 2>/dev/null || failed=1
    if [ -s "$work/list1" ] && cmp -s "$work/list1" "$work/list2"; then say "same bytes: list"; else say "DIFFERENT: list"; failed=1; fi
  done
  rm -rf "$work"
  took "the comparison with Linux" "$t"
  return $failed
}

# A folder that runs on Windows as it is: the programs, the DLLs they load
# and Qt's plugins for the window.
step_package() {
  choose_qt
  local t; t=$(stamp)
  local out=$BUILD/Korvo-windows runtime
  runtime=$(dirname "$($TRIPLE-g++-posix -print-file-name=libstdc++-6.dll)")
  rm -rf "$out" "$out.zip"
  mkdir -p "$out"
  cp "$BUILD/cli/korvo-cli.exe" "$out/"
  cp "$QT_PREFIX/bin/Qt5Core.dll" "$runtime/libstdc++-6.dll" "$runtime/libgcc_s_seh-1.dll" \
     "/usr/$TRIPLE/lib/libwinpthread-1.dll" "/usr/$TRIPLE/lib/zlib1.dll" "$out/"
  if [ "$WITH_GUI" = ON ]; then
    cp "$BUILD/app/korvo.exe" "$QT_PREFIX/bin/Qt5Gui.dll" "$QT_PREFIX/bin/Qt5Widgets.dll" "$out/"
    mkdir -p "$out/platforms" "$out/styles" "$out/imageformats"
    cp "$QT_PREFIX/plugins/platforms/qwindows.dll" "$out/platforms/"
    cp "$QT_PREFIX"/plugins/styles/*.dll "$out/styles/" 2>/dev/null || true
    cp "$QT_PREFIX"/plugins/imageformats/*.dll "$out/imageformats/" 2>/dev/null || true
  else
    say "not packed: korvo.exe (no QtWidgets for Windows in the cache)"
  fi
  $TRIPLE-strip "$out"/*.exe
  (cd "$BUILD" && zip -qr Korvo-windows.zip Korvo-windows)
  say "packed $out and $out.zip ($(du -sh "$out.zip" | cut -f1))"
  took "packing" "$t"
}

# For CI: the whole Windows job when the cache has Qt for Windows, or when
# QtCore and QtTest can be built before KORVO_CI_DEADLINE (seconds since
# the epoch); otherwise it says so and passes. Fails only when a step that
# ran fails. The window's Qt is never built here: it takes too long.
step_ci() {
  local deadline=${KORVO_CI_DEADLINE:-$(( $(stamp) + 3600 ))}
  local need_build=${KORVO_WINDOWS_BUILD_SECONDS:-900} need_qtcore=${KORVO_WINDOWS_QTCORE_SECONDS:-1500}
  local left=$(( deadline - $(stamp) ))
  if [ "$left" -lt "$need_build" ]; then
    say "SKIPPED: the Windows job (${left} s left, it needs about ${need_build} s)"
    return 0
  fi
  step_deps
  cache_names
  if [ ! -f "$QT_FULL_PREFIX/.done" ] && [ ! -f "$QT_CORE_PREFIX/.done" ]; then
    left=$(( deadline - $(stamp) ))
    if [ "$left" -lt $(( need_build + need_qtcore )) ]; then
      say "SKIPPED: the Windows job (no Qt for Windows in $CACHE, and ${left} s left is too little to build it)"
      return 0
    fi
    step_lz4
    step_qtcore
  fi
  step_lz4
  choose_qt
  if [ "$WITH_GUI" = ON ]; then
    say "Qt for Windows with the window's modules is in the cache: engine, command line and window"
  else
    say "Qt for Windows in the cache has no QtWidgets: engine and command line only; korvo.exe and the window tests are not built"
  fi
  step_build
  CI_RC=0
  ci_step test
  ci_step same
  ci_step package
  [ "$CI_RC" = 0 ] && say "the Windows job passed" || say "the Windows job FAILED"
  return $CI_RC
}

# Runs step $1 for step_ci with errexit in force, and sets CI_RC to 1 when
# it fails. Called on the left of || (or in an if), a step would run with
# errexit off throughout, bash ignoring -e in everything it calls there:
# a failing cp in step_package went unnoticed that way.
ci_step() {
  local status=0
  set +e
  (set -e; "step_$1")
  status=$?
  set -e
  if [ "$status" != 0 ]; then
    say "FAILED: $1 (status $status)"
    CI_RC=1
  fi
}

main() {
  local steps=("$@")
  [ ${#steps[@]} -eq 0 ] && steps=(deps lz4 qtcore qt build test same package)
  for s in "${steps[@]}"; do
    case $s in
      deps|lz4|qtcore|qt|build|test|same|package|ci) "step_$s" ;;
      *) echo "unknown step: $s" >&2; exit 2 ;;
    esac
  done
}
main "$@"
