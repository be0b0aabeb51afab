#!/usr/bin/env bash
# VELLOMIRE side by side with Dragonfly Hall: fetches the peer, builds the plug-in and the
# benchmark, and runs `vellomire-bench --compare` (48 kHz stereo, blocks of 512, default knobs,
# five interleaved runs unless told otherwise: the arguments go to vellomire-bench --compare).
# Run it on an idle machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/fetch-peer.sh
build_dir="${VELLOMIRE_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$(nproc)" --target vellomire-bench
"$build_dir/tools/vellomire-bench" --compare "$@"
