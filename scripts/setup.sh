#!/usr/bin/env bash
# Installs what the project needs from Debian's packages; does nothing when
# everything is already there.  Needs root (or sudo) only when installing.
set -euo pipefail

packages=(
  cmake make g++ g++-multilib binutils        # compilers for x86-64 and 32-bit x86
  googletest libgtest-dev libgmock-dev         # GoogleTest sources, built per configuration
  libbenchmark-dev                             # Google Benchmark
  libtool libltdl-dev                          # libltdl sources (/usr/share/libtool) linked into libinkdrv
  libpng-dev libpng-dev:i386                   # PNG output of the stream decoder
  qemu-user                                    # runs 32-bit tests where the kernel cannot
  clang libclang-rt-dev                        # libFuzzer targets (scripts/fuzz.sh)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
