#!/usr/bin/env bash
# Ardour renders the same phrase through the LV2 and through the VST3 at the same knob settings,
# each pre-fader on a stereo track in an offline export with the transport rolling at Ardour's
# 120 BPM: the two exports must be equal bit for bit, and carry the reverb's tail.
#
# usage: ardour_lv2_equals_vst3.sh ARDOUR_CHECK VST3_BUNDLE LV2_FOLDER LV2_URI WORK_DIR
#
# Ardour 7.3 crashes now and then at the very end of an export, with or without a plug-in: such a
# run is retried once. A wrong result is never retried. Exit 77 (skipped) without ardour-check.
set -euo pipefail

ardour_check="$1" vst3_bundle="$2" lv2_folder="$3" lv2_uri="$4" work="$5"

if [ ! -x "$ardour_check" ] || ! command -v ardour7-lua > /dev/null; then
    echo "SKIPPED: needs Ardour 7 (apt package ardour) and ardour-check (\$ARDOUR_CHECK or ../shared/tools)"
    exit 77
fi
wavtool="$(dirname "$ardour_check")/wavtool.py"

rm -rf "$work"
mkdir -p "$work"
python3 "$wavtool" gen "$work/in.wav" --kind burst --channels 2 --seconds 1 --float

# Runs ardour-check once more when Ardour itself was killed by a signal (its known crash at the
# end of an export); any other failure stands.
run_ardour() {
    local name="$1" status=0 signal
    shift
    for attempt in 1 2; do
        status=0
        "$ardour_check" --tail 2 --timeout 120 --json "$work/$name.json" "$@" > "$work/$name.log" 2>&1 || status=$?
        if [ "$status" -eq 0 ]; then
            return 0
        fi
        signal="$(python3 -c 'import json, sys; e = json.load(open(sys.argv[1])).get("ardour_exit") or 0; print(e if e >= 128 else "")' \
            "$work/$name.json" 2> /dev/null || true)"
        if [ "$attempt" -eq 1 ] && [ -n "$signal" ]; then
            echo "$name: Ardour crashed (exit $signal), retrying once"
            continue
        fi
        break
    done
    echo "FAILED: $name run of ardour-check, exit $status"
    cat "$work/$name.log"
    return 1
}

# The same settings in each format's units: VST3 parameters are normalised, LV2 ones in percent.
run_ardour vst3 "$vst3_bundle" "$work/in.wav" "$work/vst3.wav" Space=0.8 Shimmer=0.6 Grain=0.4 Wash=0.3
LV2_PATH="$lv2_folder" run_ardour lv2 --lv2 "$lv2_uri" "$work/in.wav" "$work/lv2.wav" Space=80 Shimmer=60 Grain=40 Wash=30

python3 - "$work" <<'PY'
import json, struct, sys

work = sys.argv[1]

def samples(path):
    """The float samples of a WAV's data chunk (the PEAK chunk holds a time stamp)."""
    data = open(path, "rb").read()
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if chunk == b"data":
            return struct.unpack_from(f"<{size // 4}f", data, pos + 8)
        pos += 8 + size + (size & 1)
    sys.exit(f"FAILED: {path} has no data chunk")

for name in ("vst3", "lv2"):
    result = json.load(open(f"{work}/{name}.json"))
    if sorted(result["params_set"]) != ["Grain", "Shimmer", "Space", "Wash"]:
        sys.exit(f"FAILED: {name}: Ardour set {result['params_set']}")
    print(f"{name}: loaded as {result['plugin']}, output {result['output']}")

vst3, lv2 = samples(f"{work}/vst3.wav"), samples(f"{work}/lv2.wav")
if len(vst3) != len(lv2):
    sys.exit(f"FAILED: {len(vst3)} samples from the VST3, {len(lv2)} from the LV2")
differing = [i for i, (a, b) in enumerate(zip(vst3, lv2)) if struct.pack("<f", a) != struct.pack("<f", b)]
if differing:
    first = differing[0]
    sys.exit(f"FAILED: {len(differing)} of {len(vst3)} samples differ, first at {first // 2} "
             f"(channel {first % 2}): VST3 {vst3[first]!r}, LV2 {lv2[first]!r}")

# Past the input (1 s) and Ardour's export pre-roll, the reverb must still sound: equal silence
# would prove nothing.
rate = 48000
tail = vst3[2 * int(1.5 * rate):]
peak = max(abs(v) for v in tail)
if peak < 1e-4:
    sys.exit(f"FAILED: the tail is silent (peak {peak})")
print(f"OK: {len(vst3) // 2} frames equal bit for bit, tail peak {peak:.4f}")
PY
