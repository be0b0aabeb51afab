#!/usr/bin/env bash
# Qtractor's plug-in scanner, as Qtractor runs it when it looks for CLAP plug-ins: in the user's
# desktop session (a display: Xvfb here) it must list VELLOMIRE with two audio inputs and outputs,
# no MIDI, four parameters and an editor; run without a display, the same but no editor (one
# could not open).
# Usage: qtractor_scan.sh PATH/VELLOMIRE.clap
set -euo pipefail
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
if [ ! -x "$scanner" ] || ! command -v xvfb-run > /dev/null; then
    echo "SKIP: Qtractor's scanner ($scanner) or xvfb-run is not installed; scripts/setup.sh installs qtractor and xvfb"
    exit 77
fi

# CLAP|name|audio ins:outs|MIDI ins:outs|parameters ins:outs|flags|file|index|unique ID
check() {
    local line="$1" editor="$2" format name audio midi params flags
    echo "scanner: $line"
    IFS='|' read -r format name audio midi params flags _ <<< "$line"
    [ "$format|$name|$audio|$midi|$params" = "CLAP|VELLOMIRE|2:2|0:0|4:0" ] || { echo "FAIL: unexpected listing"; exit 1; }
    if [ "$editor" = yes ]; then
        [[ ",$flags," == *",GUI,"* ]] || { echo "FAIL: no editor listed"; exit 1; }
    else
        [[ ",$flags," != *",GUI,"* ]] || { echo "FAIL: an editor listed without a display"; exit 1; }
    fi
}
check "$(printf 'CLAP:%s\n' "$1" | timeout 120 xvfb-run -a "$scanner" | grep '^CLAP|' || true)" yes
check "$(printf 'CLAP:%s\n' "$1" | env -u DISPLAY timeout 120 "$scanner" | grep '^CLAP|' || true)" no
echo "PASS"
