#!/usr/bin/env bash
# Sets up, builds the plug-in, the Standalone application and the renderer, installs the plug-in
# into ~/.vst3 where Linux VST3 hosts look for it and its factory presets where hosts' preset
# browsers look for them, and renders the demo with its spectrogram into out/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
build_dir="${VELLOMIRE_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$(nproc)" --target VELLOMIRE_VST3 VELLOMIRE_VST3_presets VELLOMIRE_Standalone vellomire-render

install_dir="$HOME/.vst3"
mkdir -p "$install_dir"
rm -rf "$install_dir/VELLOMIRE.vst3.tmp"
cp -R "$build_dir/VELLOMIRE.vst3" "$install_dir/VELLOMIRE.vst3.tmp"
rm -rf "$install_dir/VELLOMIRE.vst3"
mv "$install_dir/VELLOMIRE.vst3.tmp" "$install_dir/VELLOMIRE.vst3"

# The factory presets share their folder with the presets users save from their hosts, so only
# files this script put there before (the manifest's checksums) are replaced or removed; a
# user's file in the way is kept as NAME.vstpreset.bak.
preset_dir="$install_dir/presets/Kubro/VELLOMIRE"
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
echo "Plug-in:      $install_dir/VELLOMIRE.vst3"
echo "Presets:      $preset_dir ($(ls "$build_dir"/presets/vst3/*.vstpreset | wc -l) factory presets)"
echo "Standalone:   $(cd "$build_dir" && pwd)/VELLOMIRE"
echo "Renderer:     $(cd "$build_dir" && pwd)/tools/vellomire-render --help"
echo "Demo:         $out_dir/demo.wav"
echo "Spectrogram:  $out_dir/demo-spectrogram.png"
