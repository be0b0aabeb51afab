#!/usr/bin/env bash
# The LV2 in jalv's console, a host that knows a plug-in's parameters only as control ports (as
# MOD and other boards' hosts do), on a JACK server of our own with the dummy backend: jalv lists
# the four knobs with their defaults, "SPACE = 0" and "SPACE = 100" typed at its prompt set the
# knob, and a noise burst through the plug-in comes back with a reverb tail far louder at the
# second than at the first; a factory preset applied by jalv shows its values on the ports.
# Skipped (exit 77) where jalv or JACK are missing or the server cannot start.
#
#   jalv_control_ports.sh LV2_FOLDER LV2_URI PATH/TO/vellomire_jack_burst
set -euo pipefail

lv2_folder="$(cd "$1" && pwd)" uri="$2" burst_client="$3"
client_name="vellomire-jalv"

skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    [ -f "$work/jalv.log" ] && echo "jalv said:" && cat "$work/jalv.log"
    exit 1
}

for tool in jalv jackd jack_lsp stdbuf; do
    command -v "$tool" > /dev/null || skip "$tool not found (Debian packages jalv and jackd2; scripts/setup.sh installs them)"
done

source "$(dirname "${BASH_SOURCE[0]}")/../support/dummy_jack_server.sh"

work="$(mktemp -d)"
jalv_pid=""
cleanup() {
    exec 3>&- 2> /dev/null || true
    if [ -n "$jalv_pid" ]; then
        kill -TERM "$jalv_pid" 2> /dev/null || true
        wait "$jalv_pid" 2> /dev/null || true
    fi
    stop_dummy_jack_server
    rm -rf "$work"
}
trap cleanup EXIT

start_dummy_jack_server "$work/jackd.log" || skip "the JACK server did not start: $(tail -n 3 "$work/jackd.log" | tr '\n' ' ')"

# jalv reads its commands from a pipe we keep open; line-buffered, its answers reach the log as
# it gives them.
mkfifo "$work/commands"
LV2_PATH="$lv2_folder" stdbuf -oL jalv -n "$client_name" -x "$uri" < "$work/commands" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3> "$work/commands"

for _ in $(seq 150); do
    jack_lsp 2> /dev/null | grep -q "^$client_name:audio_out_2$" && break
    kill -0 "$jalv_pid" 2> /dev/null || fail "jalv ended early"
    sleep 0.2
done
jack_lsp 2> /dev/null | grep -q "^$client_name:audio_out_2$" || fail "jalv's ports did not appear"

# What jalv's "controls" command prints, once it has printed all four knobs.
controls() {
    local from
    from="$(stat -c %s "$work/jalv.log")"
    echo "controls" >&3
    for _ in $(seq 50); do
        [ "$(tail -c +$((from + 1)) "$work/jalv.log" | grep -cE '^(> )?(SPACE|FILTER|GRAIN|WASH) = ')" -ge 4 ] && break
        sleep 0.1
    done
    tail -c +$((from + 1)) "$work/jalv.log" | sed 's/^> //'
}
listed="$(controls)"
for knob in "SPACE = 65.0" "FILTER = 35.0" "GRAIN = 25.0" "WASH = 55.0"; do
    grep -q "^$knob" <<< "$listed" || fail "jalv lists no '$knob':"$'\n'"$listed"
done

# The reverb's tail after a burst at one setting of Space, as the burst client measures it (one
# figure per channel, summed), into the variable named first. At 0 Space is dry: no tail at all,
# which the client reports as unprocessed (exit 1); only unreachable ports (exit 2) fail here.
measure_tail() {
    echo "SPACE = $2" >&3
    sleep 0.5
    grep -q "^SPACE = $2\.0" <<< "$(controls)" || fail "jalv did not set SPACE to $2"
    local report status=0
    report="$("$burst_client" "$client_name" audio_in_ audio_out_)" || status=$?
    echo "$report"
    [ "$status" -le 1 ] || fail "the burst client could not play through jalv (exit $status)"
    printf -v "$1" '%s' "$(sed -n 's/.*, \([0-9.]*\) in the tail$/\1/p' <<< "$report" | awk '{ sum += $1 } END { print sum + 0 }')"
}
measure_tail dry 0
# Let anything of the first burst die away before the next.
sleep 1
measure_tail wide 100
echo "tail level with SPACE at 0: $dry, at 100: $wide"
awk -v dry="$dry" -v wide="$wide" 'BEGIN { exit !(wide > 1e-3 && wide > 4 * dry) }' \
    || fail "moving SPACE from 0 to 100 through its control port did not bring the reverb's tail ($dry, then $wide)"
echo "jalv set Space through its control port, and the render followed"

# A factory preset, as jalv's "preset" command applies it: the state and the ports, which jalv
# then shows at the preset's values (the list of presets loads them first).
echo "presets" >&3
sleep 0.5
echo "preset $uri/presets/vocal-plate" >&3
sleep 0.5
listed="$(controls)"
for knob in "SPACE = 30.0" "FILTER = 6.0" "GRAIN = 10.0" "WASH = 32.0"; do
    grep -q "^$knob" <<< "$listed" || fail "jalv shows no '$knob' after the preset Vocal plate:"$'\n'"$listed"
done
echo "jalv shows the preset's values on the ports"
