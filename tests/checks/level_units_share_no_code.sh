#!/usr/bin/env bash
# The units compiled for an instruction-set level (simd/Kernels<Level>.cpp) must define no inline
# code that another unit defines too: the linker keeps one copy of such a function for the whole
# program, and an AVX copy picked for baseline code would crash on a CPU without AVX. The level's
# own template instances name the level's types and are theirs alone.
#   level_units_share_no_code.sh NM ARCHIVE...
set -euo pipefail
nm_tool="$1"
shift

# "member symbol-type symbol" for every code symbol an object defines (weak ones included).
definitions="$("$nm_tool" -A -C --defined-only "$@" |
    awk '{ n = split ($1, parts, ":"); member = parts[n - 1]; type = $2
           if (type != "T" && type != "W") next
           name = $0; sub(/^[^ ]* [^ ]* /, "", name); print member " " type " " name }')"

level_units='^Kernels(Sse2|Avx2|Avx512)\.cpp\.o '
shared="$(awk -v pattern="$level_units" '
    { member = $1; name = $0; sub(/^[^ ]* [^ ]* /, "", name)
      if ($0 ~ pattern) { if ($2 == "W") levelCode[name] = levelCode[name] " " member }
      else other[name] = other[name] " " member }
    END { for (name in levelCode) if (name in other) print name ":" levelCode[name] " and" other[name] }' <<< "$definitions")"

count="$(grep -c -E "$level_units" <<< "$definitions" || true)"
if [[ "$count" -eq 0 ]]; then
    echo "no level unit found in $*" >&2
    exit 1
fi
if [[ -n "$shared" ]]; then
    echo "inline code defined in a level unit and elsewhere (the linker may pick either copy):" >&2
    echo "$shared" >&2
    exit 1
fi
echo "$count code symbols in the level units, none defined elsewhere"
