#!/usr/bin/env bash
# Runs one command on an emulated CPU and checks what it ran: every kernel choice made inside it
# (the program's own and any plug-in it loads; VELLOMIRE_REPORT_KERNELS prints them) must be the
# one that CPU must get, so a run that took another path cannot pass; then files it wrote must
# equal, bit for bit, the same files written on the real CPU.
#   on_emulated_cpu.sh CPU_MODEL EXPECTED_PATHS [--same WRITTEN REFERENCE]... -- COMMAND [ARGUMENTS...]
# CPU_MODEL: an x86-64 model for qemu-x86_64 (qemu64, Nehalem, ...), or aarch64/MODEL for an ARM64
# program under qemu-aarch64 (aarch64/cortex-a72).
# EXPECTED_PATHS: "vector_math=sse2 plate_network=plain ...", or "none" for a command that
# runs no kernel (such as --version).
set -euo pipefail
cpu="$1" expected="$2"
shift 2
same=()
while [[ "$1" == "--same" ]]; do
    same+=("$2" "$3")
    shift 3
done
[[ "$1" == "--" ]] || { echo "usage: $0 CPU_MODEL EXPECTED_PATHS [--same WRITTEN REFERENCE]... -- COMMAND..." >&2; exit 2; }
shift

emulator=qemu-x86_64
if [[ "$cpu" == aarch64/* ]]; then
    emulator=qemu-aarch64 cpu="${cpu#aarch64/}"
fi
if ! command -v "$emulator" >/dev/null; then
    echo "SKIPPED: $emulator is not installed (Debian's qemu-user; scripts/setup.sh --for-tests installs it)"
    exit 77
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
for ((i = 0; i < ${#same[@]}; i += 2)); do rm -f "${same[i]}"; done

echo "on an emulated $cpu CPU: $*"
status=0
env -u VELLOMIRE_SIMD -u VELLOMIRE_PLATE_READS -u GLIBC_TUNABLES VELLOMIRE_REPORT_KERNELS=1 \
    "$emulator" -cpu "$cpu" "$@" 2> >(tee "$log" >&2) || status=$?
wait
if ((status != 0)); then
    echo "FAILED: exit status $status on the emulated $cpu CPU" >&2
    exit 1
fi

reports="$(sed -n 's/^VELLOMIRE kernel paths: //p' "$log")"
if [[ "$expected" == "none" ]]; then
    [[ -z "$reports" ]] || { echo "FAILED: kernels ran where none should: $reports" >&2; exit 1; }
else
    [[ -n "$reports" ]] || { echo "FAILED: no kernel choice was reported" >&2; exit 1; }
    if grep -v -x -F -e "$expected" <<< "$reports" >&2; then
        echo "FAILED: the kernel paths above are not the ones a $cpu CPU must get: $expected" >&2
        exit 1
    fi
    echo "kernel paths on $cpu ($(wc -l <<< "$reports") choices): $expected"
fi

for ((i = 0; i < ${#same[@]}; i += 2)); do
    if ! cmp "${same[i]}" "${same[i + 1]}"; then
        echo "FAILED: ${same[i]} differs from the real CPU's ${same[i + 1]}" >&2
        exit 1
    fi
    echo "same bits as on the real CPU: $(basename "${same[i]}")"
done
