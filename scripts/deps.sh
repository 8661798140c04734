#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Does nothing when they are all there,
# so it is safe to run again.
set -euo pipefail

native=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
        qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth clang-format
        fonts-liberation fonts-dejavu-core
        g++-mingw-w64-i686 binutils-mingw-w64-i686 wine googletest python3
        clang libclang-rt-14-dev x11-utils bubblewrap lintian)
i386=(wine32:i386)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${native[@]}" "${i386[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
