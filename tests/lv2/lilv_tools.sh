#!/usr/bin/env bash
# lilv's own command-line tools, which read bundles as every lilv-based host does: lv2ls lists
# the plug-in by its URI, lv2info reads its description without a complaint and, with the LV2
# specifications beside it, calls it a reverb. And lv2_validate (sord_validate against the
# specifications) finds no error in any of the bundle's Turtle files.
#
# usage: lilv_tools.sh LV2_FOLDER LV2_URI
set -euo pipefail
export LV2_PATH="$(cd "$1" && pwd)"
uri="$2"

fail() {
    echo "FAILED: $*"
    exit 1
}

listed="$(lv2ls 2>&1)"
[ "$listed" = "$uri" ] || fail "lv2ls lists '$listed' instead of exactly $uri"

info="$(lv2info "$uri" 2> "${TMPDIR:-/tmp}/lv2info-stderr.$$")" || fail "lv2info exit $?"
complaints="$(cat "${TMPDIR:-/tmp}/lv2info-stderr.$$")"
rm -f "${TMPDIR:-/tmp}/lv2info-stderr.$$"
[ -z "$complaints" ] || fail "lilv complains: $complaints"

expect() {
    grep -qE "$1" <<< "$info" || fail "lv2info shows no '$1':"$'\n'"$info"
}
expect '^[[:space:]]*Name:[[:space:]]+VELLOMIRE$'
expect '^[[:space:]]*Author:[[:space:]]+Kubro$'
expect 'Class:[[:space:]]+http://lv2plug.in/ns/extensions/ui#X11UI'
for port in "Audio In 1" "Audio In 2" "Audio Out 1" "Audio Out 2"; do
    expect "Name:[[:space:]]+$port\$"
done
# The maker gives no web site or e-mail: no file path may stand in for them.
! grep -qE 'Author (Email|Homepage)' <<< "$info" || fail "lv2info shows maker links:"$'\n'"$info"
echo "$info"

# Classes are defined by the LV2 core bundle (lv2core), which hosts find beside the plug-ins.
specifications=/usr/lib/lv2
class="$(LV2_PATH="$LV2_PATH:$specifications" lv2info "$uri" | sed -n 's/^[[:space:]]*Class:[[:space:]]*//p' | head -n 1)"
[ "$class" = "Reverb Plugin" ] || fail "lv2info shows the class '$class', not Reverb Plugin"

bundle="$(dirname "$(find "$LV2_PATH" -name manifest.ttl -print -quit)")"
validation="$(lv2_validate "$bundle"/*.ttl 2>&1)" || fail "lv2_validate (exit $?):"$'\n'"$validation"
grep -q "^Found 0 errors" <<< "$validation" || fail "lv2_validate:"$'\n'"$validation"
echo "lv2_validate: $(grep '^Found' <<< "$validation")"

