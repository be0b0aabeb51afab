#!/usr/bin/env bash
# Fetches the plug-in `vellomire-bench --compare` times VELLOMIRE against: Dragonfly Hall, from
# Debian 13's dragonfly-reverb-vst3, unpacked into .cache/dragonfly-reverb-vst3/ the way
# scripts/setup.sh fetches JUCE (nothing from Debian 13 is installed system-wide). Only the
# benchmark uses it: it is never shipped, linked, installed or tested against.
#
# Installs the Debian 12 libraries the peer loads (OpenGL and X11 client libraries), and refuses a
# build that needs a newer glibc or libstdc++ than this system has, saying which.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
peer_dir="$root/.cache/dragonfly-reverb-vst3"
peer_so="$peer_dir/DragonflyHallReverb.vst3/Contents/x86_64-linux/DragonflyHallReverb.so"

bash "$root/scripts/setup.sh" libgl1 libx11-6 libxext6 libxrandr2
[ -f "$peer_dir/.complete" ] && exit 0

# The newest version of each run-time the library asks for, e.g. "GLIBC_2.34 GLIBCXX_3.4.21".
newest_versions_needed() {
    local prefix
    for prefix in GLIBC GLIBCXX CXXABI; do
        objdump -T "$1" | grep -o "\b${prefix}_[0-9.]*" | sort -V | tail -n 1
    done | paste -s -d ' '
}

source "$root/scripts/trixie-packages.sh"
deb="$(trixie_download dragonfly-reverb-vst3)"
echo "fetch-peer: unpacking $(basename "$deb")"
rm -rf "$peer_dir" "$peer_dir.tmp"
mkdir -p "$peer_dir.tmp"
dpkg-deb -x "$deb" "$peer_dir.tmp"
mv "$peer_dir.tmp/usr/lib/vst3" "$peer_dir"
rm -rf "$peer_dir.tmp"

needed="$(newest_versions_needed "$peer_so")"
unresolved="$(ldd "$peer_so" 2>&1 | grep 'not found' || true)"
if [ -n "$unresolved" ]; then
    echo "fetch-peer: $peer_so needs ${needed} and does not load on this system (glibc $(ldd --version | head -n 1 | grep -o '[0-9.]*$')):" >&2
    echo "$unresolved" >&2
    exit 1
fi
basename "$deb" > "$peer_dir/.complete"
echo "fetch-peer: $peer_dir/DragonflyHallReverb.vst3 (needs ${needed}: loads here)"
