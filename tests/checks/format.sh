#!/usr/bin/env bash
# Our C++ sources as .clang-format lays them out (clang-format 14, as Debian 12 has it).
#   format.sh SOURCE_ROOT
set -euo pipefail
cd "$1"
if ! command -v clang-format > /dev/null; then
    echo "clang-format is not installed: not checked (apt-get install clang-format)"
    exit 77
fi
find source tests tools benchmarks -name '*.h' -o -name '*.cpp' | sort | xargs clang-format --dry-run --Werror
echo "$(find source tests tools benchmarks -name '*.h' -o -name '*.cpp' | wc -l) files formatted as .clang-format says"
