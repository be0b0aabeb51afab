#!/usr/bin/env bash
# Sets up, builds the plug-in (VST3, LV2 and CLAP), the Standalone application and the renderer,
# installs the plug-ins into ~/.vst3, ~/.lv2 and ~/.clap where Linux hosts look for them and the factory
# presets where hosts' preset browsers look for them, and renders the demo with its spectrogram
# into out/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# Only what building needs: no test tools, no DAW (scripts/test.sh adds those).
bash scripts/setup.sh
build_dir="${VELLOMIRE_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build_dir" -j"$(nproc)" --target VELLOMIRE_VST3 VELLOMIRE_VST3_presets VELLOMIRE_LV2 VELLOMIRE_CLAP VELLOMIRE_Standalone vellomire-render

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
install_bundle "$build_dir/clap/VELLOMIRE.clap" "$HOME/.clap"

# The factory presets share their folder with the presets users save from their hosts, so only
# files this script put there before (the manifest's checksums) are replaced or removed; a
# user's file in the way is kept as NAME.vstpreset.bak.
preset_dir="$HOME/.vst3/presets/Kubro/VELLOMIRE"
manifest="$preset_dir/.factory-presets.sha256"
mkdir -p "$preset_dir"
installed_by_us() { [ -f "$manifest" ] && grep -qxF "$(cd "$preset_dir" && sha256sum -- "$1")" "$manifest"; }
if [ -f "$manifest" ]; then
    while read -r _ name; do
        [ -f "$preset_dir/$name" ] && [ ! -f "$build_dir/presets/vst3/$name" ] && installed_by_us "$name" \
            && rm -f -- "$preset_dir/$name"
    done < "$manifest"
fi
new_manifest="$(mktemp "$preset_dir/.factory-presets.XXXXXX")"
for preset in "$build_dir"/presets/vst3/*.vstpreset; do
    name="$(basename "$preset")"
    if [ -f "$preset_dir/$name" ] && ! cmp -s "$preset" "$preset_dir/$name" && ! installed_by_us "$name"; then
        mv --backup=numbered -- "$preset_dir/$name" "$preset_dir/$name.bak"
        echo "main: kept your own $preset_dir/$name as $name.bak"
    fi
    cp -- "$preset" "$preset_dir/$name.tmp"
    mv -- "$preset_dir/$name.tmp" "$preset_dir/$name"
    (cd "$preset_dir" && sha256sum -- "$name") >> "$new_manifest"
done
chmod 644 "$new_manifest"
mv -- "$new_manifest" "$manifest"

out_dir="$root/out"
mkdir -p "$out_dir"
"$build_dir/tools/vellomire-render" --demo "$out_dir/demo.wav" --spectrogram "$out_dir/demo-spectrogram.png" --force

echo
echo "VST3:         $HOME/.vst3/VELLOMIRE.vst3"
echo "LV2:          $HOME/.lv2/VELLOMIRE.lv2"
echo "CLAP:         $HOME/.clap/VELLOMIRE.clap"
echo "Presets:      $preset_dir ($(ls "$build_dir"/presets/vst3/*.vstpreset | wc -l) factory presets)"
echo "Standalone:   $(cd "$build_dir" && pwd)/VELLOMIRE"
echo "Renderer:     $(cd "$build_dir" && pwd)/tools/vellomire-render --help"
echo "Demo:         $out_dir/demo.wav"
echo "Spectrogram:  $out_dir/demo-spectrogram.png"
