#!/usr/bin/env bash
# Qtractor's plug-in scanner, as Qtractor runs it headless when it looks for CLAP plug-ins: it must
# list VELLOMIRE with two audio inputs and outputs, no MIDI, four parameters and an editor.
# Usage: qtractor_scan.sh PATH/VELLOMIRE.clap
set -euo pipefail
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
if [ ! -x "$scanner" ]; then
    echo "SKIP: Qtractor's scanner ($scanner) is not installed; scripts/setup.sh installs qtractor"
    exit 77
fi
line="$(printf 'CLAP:%s\n' "$1" | timeout 120 "$scanner" | grep '^CLAP|' || true)"
echo "scanner: $line"
# CLAP|name|audio ins:outs|MIDI ins:outs|parameters ins:outs|flags|file|index|unique ID
IFS='|' read -r format name audio midi params flags _ <<< "$line"
[ "$format|$name|$audio|$midi|$params" = "CLAP|VELLOMIRE|2:2|0:0|4:0" ] || { echo "FAIL: unexpected listing"; exit 1; }
[[ ",$flags," == *",GUI,"* ]] || { echo "FAIL: no editor listed"; exit 1; }
echo "PASS"
