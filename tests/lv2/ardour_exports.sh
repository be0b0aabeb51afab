#!/usr/bin/env bash
# Ardour exports the same phrase twice through the VST3 and twice through the LV2, at the same
# knob settings, each pre-fader on a stereo track in an offline export with the transport rolling
# at Ardour's 120 BPM. Every run is a new Ardour session that runs the plug-in in real time for a
# different while before the export (loading, settling, Ardour's 2 s pre-roll), so:
# - two exports of the same format must be equal bit for bit: an offline render starts from a new
#   instance's state, whatever played before;
# - the two formats must sound alike: every quarter second above -80 dBFS within 3 dB of the other
#   format's, and the reverb's tail there. They are not equal bit for bit: Ardour 7.3 gives an LV2
#   the beat position as a single-precision time:barBeat, a VST3 in double precision, and the
#   tempo gate follows the beat. The largest difference is printed.
# And a session Ardour saved with the 1.5.1 LV2 (sessions/knobs-saved-by-1.5.1: Space 23, Shimmer
# 71, Grain 58, Wash 34, kept only in the plug-in's state, as Ardour 7.3 keeps patch parameters)
# is opened with this build, which has a control port per knob the session has no value for: it
# must keep its knobs and export, bit for bit, what it exported when it was saved.
#
# usage: ardour_exports.sh ARDOUR_CHECK VST3_BUNDLE LV2_FOLDER LV2_URI WORK_DIR
#
# Ardour 7.3 crashes now and then at the very end of an export, after writing it, with or without a
# plug-in (here 7 runs in 60 with ours, 14 in 60 with none), and has hung once in the same place
# (after setting up the export, before its result): such a run is tried again, up to four runs in
# all, so that Ardour failing twice or three times in a row fails nothing. A wrong result is never
# retried. Exit 77 (skipped) without ardour-check.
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

# Runs ardour-check again when Ardour itself was killed by a signal or by the time limit (its known
# failure at the end of an export; a run takes 5 to 15 s), up to four runs in all; any other
# failure stands.
run_ardour() {
    local name="$1" status=0 failure attempts=4
    shift
    for attempt in $(seq 1 "$attempts"); do
        status=0
        "$ardour_check" --tail 2 --timeout 60 --json "$work/$name.json" "$@" > "$work/$name.log" 2>&1 || status=$?
        if [ "$status" -eq 0 ]; then
            return 0
        fi
        failure="$(python3 -c 'import json, sys; e = json.load(open(sys.argv[1])).get("ardour_exit") or 0; print(e if e >= 128 or e == 124 else "")' \
            "$work/$name.json" 2> /dev/null || true)"
        if [ "$attempt" -lt "$attempts" ] && [ -n "$failure" ]; then
            echo "$name: Ardour crashed or hung (exit $failure), trying again"
            continue
        fi
        break
    done
    echo "FAILED: $name run of ardour-check, exit $status"
    cat "$work/$name.log"
    return 1
}

# The same settings in each format's units: VST3 parameters are normalised, LV2 ones in percent.
for run in 1 2; do
    run_ardour "vst3-$run" "$vst3_bundle" "$work/in.wav" "$work/vst3-$run.wav" Space=0.8 Shimmer=0.6 Grain=0.4 Wash=0.3
    LV2_PATH="$lv2_folder" run_ardour "lv2-$run" --lv2 "$lv2_uri" "$work/in.wav" "$work/lv2-$run.wav" \
        Space=80 Shimmer=60 Grain=40 Wash=30
done
LV2_PATH="$lv2_folder" run_ardour lv2-1.5.1-session --lv2 "$lv2_uri" \
    --load-session "$(dirname "${BASH_SOURCE[0]}")/sessions/knobs-saved-by-1.5.1" "$work/lv2-1.5.1-session.wav"

python3 - "$work" <<'PY'
import hashlib, json, math, struct, sys

work = sys.argv[1]

def data_chunk(path):
    """A WAV's data chunk (the PEAK chunk holds a time stamp)."""
    data = open(path, "rb").read()
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if chunk == b"data":
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    sys.exit(f"FAILED: {path} has no data chunk")

def samples(path):
    """The float samples of a WAV."""
    chunk = data_chunk(path)
    return struct.unpack(f"<{len(chunk) // 4}f", chunk)

# The 1.5.1 session: its knobs as the plug-in's state holds them after loading, and its export
# against the one Ardour made when the session was saved (the samples' SHA-256).
session = json.load(open(f"{work}/lv2-1.5.1-session.json"))
knobs = {p["name"]: p.get("state_value") for p in session["params"] if p.get("kind") == "patch"}
if knobs != {"Space": 23, "Shimmer": 71, "Grain": 58, "Wash": 34}:
    sys.exit(f"FAILED: the 1.5.1 session reopened with the knobs {knobs}")
saved_export = "8998c986096003d540e8877d75fb919de07f977e5f8f101c2bb8f74c4b67b2a7"
if hashlib.sha256(data_chunk(f"{work}/lv2-1.5.1-session.wav")).hexdigest() != saved_export:
    sys.exit("FAILED: the 1.5.1 session reopened exports something else than when it was saved")
print(f"the 1.5.1 session reopened with its knobs {knobs} and exported what it exported when saved")

for name in ("vst3-1", "vst3-2", "lv2-1", "lv2-2"):
    result = json.load(open(f"{work}/{name}.json"))
    if sorted(p["name"] for p in result["params_set"]) != ["Grain", "Shimmer", "Space", "Wash"]:
        sys.exit(f"FAILED: {name}: Ardour set {result['params_set']}")
    print(f"{name}: loaded as {result['plugin']}, output {result['output']}")

def largest_difference(a, b):
    return max(abs(x - y) for x, y in zip(a, b))

# Two exports of one format: the same file's worth of samples, bit for bit.
for fmt in ("vst3", "lv2"):
    first, second = samples(f"{work}/{fmt}-1.wav"), samples(f"{work}/{fmt}-2.wav")
    if first != second:
        differing = sum(1 for x, y in zip(first, second) if struct.pack("<f", x) != struct.pack("<f", y))
        sys.exit(f"FAILED: two {fmt} exports differ in {differing} of {len(first)} samples, "
                 f"by up to {largest_difference(first, second):.6f}")
    print(f"the two {fmt} exports are equal bit for bit")

vst3, lv2 = samples(f"{work}/vst3-1.wav"), samples(f"{work}/lv2-1.wav")
if len(vst3) != len(lv2):
    sys.exit(f"FAILED: {len(vst3)} samples from the VST3, {len(lv2)} from the LV2")
print(f"VST3 against LV2: largest difference {largest_difference(vst3, lv2):.6f}, "
      f"peak {max(abs(v) for v in vst3):.4f}")

rate, window = 48000, 12000

def window_levels(data, channel):
    """dBFS of each quarter second of one channel."""
    levels = []
    for start in range(0, len(data) // 2 - window + 1, window):
        energy = sum(v * v for v in data[2 * start + channel:2 * (start + window):2])
        levels.append(10 * math.log10(energy / window + 1e-30))
    return levels

for channel in (0, 1):
    for index, (a, b) in enumerate(zip(window_levels(vst3, channel), window_levels(lv2, channel))):
        if max(a, b) > -80 and abs(a - b) > 3:
            sys.exit(f"FAILED: channel {channel}, {index * window / rate:.2f} s: VST3 {a:.1f} dBFS, LV2 {b:.1f} dBFS")

# Half a second past the input's end the reverb must still sound: equal silence proves nothing.
tail = lv2[2 * int(1.5 * rate):]
peak = max(abs(v) for v in tail)
if peak < 1e-3:
    sys.exit(f"FAILED: the LV2's tail is silent (peak {peak})")
print(f"OK: {len(vst3) // 2} frames, every quarter second within 3 dB, tail peak {peak:.4f}")
PY
