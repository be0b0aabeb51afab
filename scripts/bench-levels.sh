#!/usr/bin/env bash
# The instruction-set levels side by side, per stage: vellomire-bench once per level and round,
# the levels interleaved (their order rotating from round to round, so a machine that drifts
# between a faster and a slower state burdens every level alike), then per stage the median of
# the rounds and their range, in ns per frame, with the CPU the figures belong to.
#
#   bash scripts/bench-levels.sh [--rounds N] [--levels "plain avx2 avx512"] [vellomire-bench options]
#
# The bench options default to one case: 48 kHz stereo, blocks of 512, default knobs, playing,
# 2 s of audio, best of 3 repeats. Levels this CPU lacks run at its widest (see the kernels line).
#
# The plain and sse2 levels run with the C library held to its SSE2 code too
# (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F,-AVX): that is what a CPU without AVX2 runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${VELLOMIRE_BUILD_DIR:-$root/build}/tools/vellomire-bench"
rounds=7
levels=(plain avx2 avx512)
while [[ $# -gt 0 ]]; do
    case "$1" in
        --rounds) rounds="$2"; shift 2 ;;
        --levels) read -r -a levels <<< "$2"; shift 2 ;;
        *) break ;;
    esac
done
options=("$@")
[[ ${#options[@]} -gt 0 ]] || options=(--rate 48000 --channels 2 --block 512 --knobs default --transport playing --seconds 2 --repeats 3)
[[ -x "$bench" ]] || { echo "bench-levels: $bench is missing: build the target vellomire-bench" >&2; exit 1; }

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
for ((round = 0; round < rounds; ++round)); do
    for ((k = 0; k < ${#levels[@]}; ++k)); do
        level="${levels[(k + round) % ${#levels[@]}]}"
        # Below AVX2 the C library takes its SSE2 maths too, as on a CPU without AVX2.
        libc_tunables="${GLIBC_TUNABLES:-}"
        [[ "$level" == plain || "$level" == sse2 ]] && libc_tunables="glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F,-AVX"
        GLIBC_TUNABLES="$libc_tunables" VELLOMIRE_SIMD="$level" "$bench" "${options[@]}" 2>/dev/null \
            | sed "s/^/$level /" >> "$results"
    done
    echo "round $((round + 1)) of $rounds done" >&2
done

python3 - "$results" "${levels[@]}" <<'EOF'
import json, statistics, sys
path, levels = sys.argv[1], sys.argv[2:]
runs = {level: [] for level in levels}
for line in open(path):
    level, text = line.split(" ", 1)
    runs[level].append(json.loads(text))
first = runs[levels[0]][0]
print(f"CPU: {first['cpu']}; {len(runs[levels[0]])} interleaved rounds, median (min-max) ns per frame")
for level in levels:
    print(f"  {level}: " + ", ".join(f"{k} {v}" for k, v in runs[level][0]["kernel_paths"].items()))
def cell(values):
    return f"{statistics.median(values):.1f} ({min(values):.1f}-{max(values):.1f})"
print("| stage | " + " | ".join(levels) + " |")
print("|---|" + "---|" * len(levels))
for index, stage in enumerate(first["stages"]):
    print(f"| {stage['name']} | " + " | ".join(cell([r["stages"][index]["ns_per_frame"] for r in runs[l]]) for l in levels) + " |")
print("| whole processBlock | " + " | ".join(cell([r["ns_per_frame"] for r in runs[l]]) for l in levels) + " |")
EOF
