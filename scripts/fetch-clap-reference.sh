#!/usr/bin/env bash
# Fetches the CLAP plug-in our CLAP test host is checked against: Dragonfly Hall, from Debian 13's
# dragonfly-reverb-clap, unpacked into .cache/dragonfly-reverb-clap/ the way scripts/fetch-peer.sh
# fetches its VST3 (nothing from Debian 13 is installed system-wide). Only tests/clap loads it,
# to show that the host drives a CLAP plug-in it did not grow up with; it is never shipped or linked.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
reference_dir="$root/.cache/dragonfly-reverb-clap"
[ -f "$reference_dir/.complete" ] && exit 0

source "$root/scripts/trixie-packages.sh"
deb="$(trixie_download dragonfly-reverb-clap)"
rm -rf "$reference_dir" "$reference_dir.tmp"
mkdir -p "$reference_dir.tmp"
dpkg-deb -x "$deb" "$reference_dir.tmp"
mv "$reference_dir.tmp/usr/lib/clap" "$reference_dir"
rm -rf "$reference_dir.tmp"
unresolved="$(ldd "$reference_dir/DragonflyHallReverb.clap" 2>&1 | grep 'not found' || true)"
if [ -n "$unresolved" ]; then
    echo "fetch-clap-reference: DragonflyHallReverb.clap does not load on this system:" >&2
    echo "$unresolved" >&2
    exit 1
fi
basename "$deb" > "$reference_dir/.complete"
echo "fetch-clap-reference: $reference_dir/DragonflyHallReverb.clap"
