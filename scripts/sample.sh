#!/usr/bin/env bash
# The main job on a fresh machine: sets up, builds Release, prints the
# sample chart through inkprint and writes a preview of the printer stream.
#
#   scripts/sample.sh [inkprint options]
#
# Everything lands in build/sample/:
#   chart.png    the test chart, 3.5 x 2.5 inches at 720 dpi
#   chart.prn    the printer stream inkprint wrote for it
#   preview.png  that stream read back by inkdecode, the inks composited as on
#                paper (one pixel per printed dot)
# Without options the chart prints in colour on A6 LUDRA at 720 x 720 dpi
# (SFINE720); any options are inkprint's and replace that choice.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
mkdir -p build/sample
echo "sample: building Release in build/release"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DINKDRV_TESTS=OFF >build/release.configure.log 2>&1 \
  || { tail -n 30 build/release.configure.log; exit 1; }
cmake --build build/release -j "$(nproc)" --target inkprint inkchart inkdecode >build/release.build.log 2>&1 \
  || { grep -E -B5 -A5 'error' build/release.build.log | tail -n 40; exit 1; }

out=build/sample
bin=build/release
"$bin/inkchart" --size 2520x1800 "$out/chart.png"
if [ $# -gt 0 ]; then
  "$bin/inkprint" "$@" "$out/chart.png" -o "$out/chart.prn"
else
  "$bin/inkprint" --paper A6 --media LUDRA --quality SFINE720 "$out/chart.png" -o "$out/chart.prn"
fi
if ! "$bin/inkdecode" "$out/chart.prn" --png "$out/preview.png" >"$out/decode.txt"; then
  tail -n 20 "$out/decode.txt"
  echo "sample: the stream did not decode cleanly (see $out/decode.txt)"
  exit 1
fi
echo "sample: $out/chart.png    the chart"
echo "sample: $out/chart.prn    $(stat -c %s "$out/chart.prn") bytes of printer stream"
echo "sample: $out/preview.png  the stream decoded ($(sed -n 's/^page 1: //p' "$out/decode.txt"))"
