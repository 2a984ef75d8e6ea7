#!/usr/bin/env bash
# Installs the Debian 12 packages Korvo needs to build, run and test (man-db
# and groff-base render korvo-cli's manual page in its test; Xvfb and Mesa's
# software OpenGL run the preview's OpenGL tests); with
# --fuzz also clang and its libFuzzer runtime, for fuzz/run.sh.
# Idempotent: does nothing when they are all present.
set -euo pipefail
packages=(cmake make g++ pkg-config qtbase5-dev qtbase5-dev-tools liblz4-dev zlib1g-dev
          fonts-liberation xvfb xauth desktop-file-utils man-db groff-base
          openbox icewm x11-utils libgl1-mesa-dri)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing: ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
