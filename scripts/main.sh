#!/usr/bin/env bash
# Sets up, builds the plug-in (VST3 and LV2), the Standalone application and the renderer,
# installs the plug-ins into ~/.vst3 and ~/.lv2 where Linux hosts look for them, and renders the
# demo with its spectrogram into out/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
build_dir="${VELLOMIRE_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$(nproc)" --target VELLOMIRE_VST3 VELLOMIRE_LV2 VELLOMIRE_Standalone vellomire-render

# Copies beside the installed bundle, then swaps: a host never loads a half-copied bundle.
install_bundle() {
    local built="$1" install_dir="$2" bundle
    bundle="$(basename "$built")"
    mkdir -p "$install_dir"
    rm -rf "$install_dir/$bundle.tmp"
    cp -R "$built" "$install_dir/$bundle.tmp"
    rm -rf "${install_dir:?}/$bundle"
    mv "$install_dir/$bundle.tmp" "$install_dir/$bundle"
}
install_bundle "$build_dir/VELLOMIRE.vst3" "$HOME/.vst3"
install_bundle "$build_dir/lv2/VELLOMIRE.lv2" "$HOME/.lv2"

out_dir="$root/out"
mkdir -p "$out_dir"
"$build_dir/tools/vellomire-render" --demo "$out_dir/demo.wav" --spectrogram "$out_dir/demo-spectrogram.png" --force

echo
echo "VST3:         $HOME/.vst3/VELLOMIRE.vst3"
echo "LV2:          $HOME/.lv2/VELLOMIRE.lv2"
echo "Standalone:   $(cd "$build_dir" && pwd)/VELLOMIRE"
echo "Renderer:     $(cd "$build_dir" && pwd)/tools/vellomire-render --help"
echo "Demo:         $out_dir/demo.wav"
echo "Spectrogram:  $out_dir/demo-spectrogram.png"
