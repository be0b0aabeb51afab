#!/usr/bin/env bash
# The units compiled for an instruction-set level (vellomire_simd_level_unit in
# source/dsp/CMakeLists.txt) must run nothing until the CPU check has chosen their level:
# - no inline code that another unit defines too: the linker keeps one copy of such a function for
#   the whole program, and an AVX copy picked for baseline code (or for a lower level's unit)
#   would crash on a CPU without AVX. A level's own template instances name the level's types and
#   are theirs alone;
# - no static initialiser: it would run when the library loads, on any CPU.
#   level_units_share_no_code.sh NM "UNIT.cpp;UNIT.cpp;..." ARCHIVE...
set -euo pipefail
nm_tool="$1"
IFS=';' read -r -a units <<< "$2"
shift 2

# "object symbol-type symbol" for every code symbol an object defines (weak ones included).
definitions="$("$nm_tool" -A -C --defined-only "$@" |
    awk '{ n = split ($1, parts, ":"); object = parts[n - 1]; type = $2
           if (type != "T" && type != "W") next
           name = $0; sub (/^[^ ]* [^ ]* /, "", name); print object " " type " " name }')"

for unit in "${units[@]}"; do
    if ! grep -q -F "$unit.o " <<< "$definitions"; then
        echo "the level unit $unit is in none of $*" >&2
        exit 1
    fi
done

shared="$(UNITS="${units[*]/%/.o}" awk '
    BEGIN { split (ENVIRON["UNITS"], list, " "); for (i in list) isLevelUnit[list[i]] = 1 }
    { object = $1; name = $0; sub (/^[^ ]* [^ ]* /, "", name)
      if (object in isLevelUnit) { if ($2 == "W") { levelCode[name] = levelCode[name] " " object; ++levelCopies[name] } }
      else other[name] = other[name] " " object }
    END { for (name in levelCode)
              if (name in other) print name ":" levelCode[name] " and" other[name]
              else if (levelCopies[name] > 1) print name ":" levelCode[name] }' <<< "$definitions")"

if [[ -n "$shared" ]]; then
    echo "inline code defined in a level unit and elsewhere (the linker may pick either copy):" >&2
    echo "$shared" >&2
    exit 1
fi

# Static initialisers: GCC and clang define them as local symbols named _GLOBAL__sub_I_...
initialisers="$("$nm_tool" -A --defined-only "$@" | grep -F "_GLOBAL__sub_I_" |
    grep -F -f <(printf '%s.o:\n' "${units[@]}") || true)"
if [[ -n "$initialisers" ]]; then
    echo "a level unit has a static initialiser, which runs on any CPU when the library loads:" >&2
    echo "$initialisers" >&2
    exit 1
fi
echo "${#units[@]} level units (${units[*]}): no inline code shared with other units, no static initialiser"
