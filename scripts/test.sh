#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite (the command CI runs).
#   scripts/test.sh --quick: the developer's loop instead: one build of the DSP and plug-in test
#   programs only, and the unit, math and golden tests with the quick checks (format, build).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh --for-tests
bash scripts/fetch-clap-reference.sh  # the CLAP plug-in our CLAP test host is also checked on
build_dir="${VELLOMIRE_BUILD_DIR:-build}"
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
jobs="$(nproc)"

if [[ "${1:-}" == "--quick" ]]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
    cmake --build "$build_dir" -j"$jobs" --target vellomire_dsp_tests vellomire_plugin_tests vellomire_math_tests \
        vellomire_golden_tests
    ctest --test-dir "$build_dir" --output-on-failure -j"$jobs" -L '^(unit|math|golden|format|build)$'
    exit
fi

# Two instrumented builds with clang (cmake/Sanitizers.cmake): AddressSanitizer and
# UndefinedBehaviorSanitizer with the fuzz targets, and ThreadSanitizer.
clang_build() {
    local dir="$1"
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@"
    cmake --build "$dir" -j"$jobs"
}
clang_build "$build_dir-asan" -DVELLOMIRE_SANITIZERS=address,undefined -DVELLOMIRE_FUZZING=ON
clang_build "$build_dir-tsan" -DVELLOMIRE_SANITIZERS=thread

# The ARM64 build, cross-compiled (cmake/aarch64-linux-gnu.cmake): its tests (label arm64) run
# under qemu-aarch64 against the files the plug-in build below writes on this CPU.
cmake -S . -B "$build_dir-arm64" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DVELLOMIRE_X86_64_BUILD_DIR="$build_dir"
cmake --build "$build_dir-arm64" -j"$jobs"

# The plug-in build; its ctest run takes in the instrumented builds' and the ARM64 build's tests.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    -DVELLOMIRE_SANITIZER_BUILD_DIRS="$build_dir-asan;$build_dir-tsan" -DVELLOMIRE_ARM64_BUILD_DIR="$build_dir-arm64"
cmake --build "$build_dir" -j"$jobs"

# Block cost while playing, while the tail decays and in long silence: prints the figures, fails
# only on non-finite output or a tail that never reaches silence.
"$build_dir/vellomire-tail-bench" 30

ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"
