#!/usr/bin/env bash
# Installs what VELLOMIRE needs on Debian 12 and fetches the JUCE 8 module sources.
#
#   bash scripts/setup.sh                  what building the plug-ins, the Standalone and the
#                                          renderer needs (scripts/main.sh)
#   bash scripts/setup.sh --for-packages   also what `cmake --install` and cpack need
#   bash scripts/setup.sh --for-tests      also everything the tests run (scripts/test.sh);
#                                          the package tests included
#   ... PACKAGE...                         and these Debian packages besides (scripts/fetch-peer.sh)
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

# Building: the compiler, and the libraries and headers JUCE and our code compile against.
build_packages=(
    g++ gcc cmake make pkg-config
    libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev  # JUCE's graphics: fonts, images
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev  # JUCE's windows (X11 headers; the libraries load at run time)
    libasound2-dev libjack-jackd2-dev  # the Standalone's audio and MIDI: ALSA and JACK
    libflac-dev libvorbis-dev libogg-dev  # the renderer's FLAC and Ogg Vorbis files
    debian-archive-keyring  # apt checks the JUCE sources against Debian 13's signed index with it
    patch  # our fixes to JUCE (patches/)
    dpf-source  # the CLAP headers (in /usr/share/dpf/distrho/src/clap)
    fonts-dejavu-core  # a font for the editor and the labels of the renderer's spectrogram
)
# `cmake --install` and cpack: the man pages, the icons and the .deb's Depends.
package_packages=(
    help2man  # the man pages, made from the programs' --help at build time
    librsvg2-bin  # rsvg-convert draws the icons from their SVG
    dpkg-dev  # dpkg-shlibdeps finds the .deb's Depends
)
# The tests, on top of both lists above.
test_packages=(
    libgtest-dev  # GoogleTest, every test program's framework
    ccache  # the three builds of the test command and the quick loop rebuild only what changed
    xvfb  # a virtual X display for the editor tests
    libxtst-dev  # the editor tests' keyboard and mouse, sent through the X server as a user's are
    clang libclang-rt-14-dev llvm  # the sanitizer and fuzzing builds (llvm: symbolized reports)
    clang-format  # the format check (ctest label format)
    liblilv-dev lilv-utils sordi  # the LV2 tests: a lilv host, lv2ls and lv2info, lv2_validate's sord_validate
    jalv jackd2  # jalv, a host of control ports, and the Standalone as a JACK client, on a dummy JACK server
    ardour  # the VST3 and LV2 exported from Ardour sessions
    qtractor  # Qtractor's CLAP scanner lists the CLAP
    qemu-user  # the cpu tests: the program on emulated older CPUs (qemu-x86_64 -cpu qemu64, Nehalem, Haswell)
    python3 lintian desktop-file-utils appstream appstream-compose  # the package tests: the .deb's contents, Debian's check, the desktop entry and AppStream data
)
# The tests' ARM64 build (cmake/aarch64-linux-gnu.cmake), cross-compiled here and run under
# qemu-aarch64: the cross compiler and the arm64 builds of the libraries the plug-in and the test
# hosts compile against. Debian's multiarch installs them beside the amd64 ones.
arm64_test_packages=(
    crossbuild-essential-arm64
    libfreetype-dev:arm64 libfontconfig-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64
    libx11-dev:arm64 libxext-dev:arm64 libxrandr-dev:arm64 libxinerama-dev:arm64 libxcursor-dev:arm64
    libasound2-dev:arm64 libjack-jackd2-dev:arm64
    libflac-dev:arm64 libvorbis-dev:arm64 libogg-dev:arm64
    libgtest-dev:arm64 libxtst-dev:arm64 liblilv-dev:arm64
)

wanted=("${build_packages[@]}")
while (($#)); do
    case "$1" in
        --for-packages) wanted+=("${package_packages[@]}") ;;
        --for-tests) wanted+=("${package_packages[@]}" "${test_packages[@]}" "${arm64_test_packages[@]}") ;;
        -*) echo "setup: unknown option $1 (--for-packages, --for-tests)" >&2; exit 2 ;;
        *) wanted+=("$1") ;;
    esac
    shift
done

missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    if [[ " ${missing[*]}" == *":arm64"* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
        $sudo_cmd dpkg --add-architecture arm64
    fi
    $sudo_cmd apt-get update -qq
    # --no-remove: an arm64 library that could only come in by removing its amd64 twin (a version
    # skew between the two) stops the set-up instead of taking the amd64 build apart.
    $sudo_cmd apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}"
fi

# Our fixes to JUCE's own code (patches/, each says why). The unpacked sources remember the
# checksum of every patch applied to them, in order: when a patch is added, removed or edited,
# JUCE is unpacked afresh and every patch applied again, so no machine keeps an old fix.
patches=("$root"/patches/juce-"$juce_version"-*.patch)
wanted_patches="$(cd "$root/patches" && sha256sum -- "${patches[@]##*/}")"
applied_stamp="$juce_dir/.applied-patches"
if [ -f "$juce_dir/.complete" ] && [ "$(cat "$applied_stamp" 2>/dev/null)" = "$wanted_patches" ]; then
    exit 0
fi

source "$root/scripts/trixie-packages.sh"
debs=("$cache"/apt-trixie/archives/juce-modules-source-data_"$juce_version"*_all.deb)
if [ -f "${debs[0]}" ]; then
    deb="${debs[0]}"
else
    echo "setup: fetching JUCE $juce_version module sources (Debian trixie juce-modules-source-data)"
    deb="$(trixie_download juce-modules-source-data)"
    case "$(basename "$deb")" in
        juce-modules-source-data_"$juce_version"*) ;;
        *) echo "setup: trixie now has $(basename "$deb"), not JUCE $juce_version" >&2; exit 1 ;;
    esac
fi

echo "setup: unpacking JUCE $juce_version and applying patches/"
rm -rf "$juce_dir" "$juce_dir.tmp"
mkdir -p "$juce_dir.tmp"
dpkg-deb -x "$deb" "$juce_dir.tmp"
modules="$(dirname "$(find "$juce_dir.tmp" -type d -name juce_core -print -quit)")"
mv "$modules" "$juce_dir"
rm -rf "$juce_dir.tmp"
for patch_file in "${patches[@]}"; do
    patch -d "$juce_dir" -p1 --forward --quiet < "$patch_file"
done
echo "$wanted_patches" > "$applied_stamp"
touch "$juce_dir/.complete"
echo "setup: JUCE modules in $juce_dir"
