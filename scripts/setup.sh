#!/usr/bin/env bash
# Installs what a build of VELLOMIRE needs on Debian 12 and fetches the JUCE 8 module sources.
#
# JUCE 8 is not packaged for Debian 12, so we take the architecture-independent module sources
# from Debian 13 ("trixie") through a private apt configuration (scripts/trixie-packages.sh).
# Nothing from trixie is installed system-wide: the package is only downloaded, checked by apt
# against trixie's signed index, and unpacked into .cache/ (gitignored). Idempotent: a second run
# takes seconds.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$root/.cache"
juce_version="8.0.6"
juce_dir="$cache/juce-$juce_version"

build_packages=(g++ gcc cmake make pkg-config libfreetype-dev libfontconfig-dev libx11-dev
    libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev zlib1g-dev libpng-dev libjpeg-dev
    libasound2-dev libjack-jackd2-dev libflac-dev libvorbis-dev libogg-dev libgtest-dev
    debian-archive-keyring xvfb ccache fonts-dejavu-core
    libxtst-dev  # the editor tests' keyboard and mouse, sent through the X server as a user's are
    clang libclang-rt-14-dev llvm  # the sanitizer and fuzzing builds (llvm: symbolized reports)
    patch  # our fixes to JUCE (patches/)
    clang-format  # the format check (ctest label format)
    liblilv-dev lilv-utils ardour python3 dpkg-dev  # the LV2 tests (a lilv host, lv2ls, Ardour) and the .deb
    sordi jalv  # the LV2 tests: lv2_validate's sord_validate, and jalv, a host of control ports
    help2man lintian  # the man pages (made from --help at build time) and Debian's check of the .deb
    librsvg2-bin desktop-file-utils appstream appstream-compose  # the icons drawn from their SVG; checks of the desktop entry and AppStream data
    jackd2  # the Standalone's JACK test: a JACK server with its dummy backend, jack_lsp
    qemu-user  # the cpu tests: the program on emulated older CPUs (qemu-x86_64 -cpu qemu64, Nehalem, Haswell)
    dpf-source qtractor)  # the CLAP headers (in /usr/share/dpf/distrho/src/clap); Qtractor's CLAP scanner
extra_packages=("$@")

missing=()
for p in "${build_packages[@]}" "${extra_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Our fixes to JUCE's own code (patches/, each says why), applied once to the unpacked sources.
apply_juce_patches() {
    local patch_file stamp
    for patch_file in "$root"/patches/juce-"$juce_version"-*.patch; do
        stamp="$juce_dir/.applied-$(basename "$patch_file")"
        [ -f "$stamp" ] && continue
        patch -d "$juce_dir" -p1 --forward --quiet < "$patch_file"
        touch "$stamp"
    done
}

if [ -f "$juce_dir/.complete" ]; then
    apply_juce_patches
    exit 0
fi

echo "setup: fetching JUCE $juce_version module sources (Debian trixie juce-modules-source-data)"
source "$root/scripts/trixie-packages.sh"
deb="$(trixie_download juce-modules-source-data)"
case "$(basename "$deb")" in
    juce-modules-source-data_"$juce_version"*) ;;
    *) echo "setup: trixie now has $(basename "$deb"), not JUCE $juce_version" >&2; exit 1 ;;
esac

rm -rf "$juce_dir" "$juce_dir.tmp"
mkdir -p "$juce_dir.tmp"
dpkg-deb -x "$deb" "$juce_dir.tmp"
modules="$(dirname "$(find "$juce_dir.tmp" -type d -name juce_core -print -quit)")"
mv "$modules" "$juce_dir"
rm -rf "$juce_dir.tmp"
touch "$juce_dir/.complete"
apply_juce_patches
echo "setup: JUCE modules in $juce_dir"
