#!/usr/bin/env bash
# The Standalone as users run it with JACK: a JACK server (dummy backend, no sound card) started
# here, the Standalone under a virtual display pointed at it by its settings file, its ports
# visible, a noise burst played through it by a client of ours coming back processed, and a
# clean exit on SIGTERM that leaves its settings saved. Skipped (exit 77) where JACK or Xvfb are
# missing or the server cannot start.
#
#   test_standalone_jack.sh PATH/TO/VELLOMIRE PATH/TO/vellomire_jack_burst
set -euo pipefail

standalone="$1"
burst_client="$2"
client_name="VELLOMIRE"

skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    exit 1
}

for tool in jackd jack_lsp xvfb-run; do
    command -v "$tool" > /dev/null || skip "$tool not found (Debian packages jackd2 and xvfb; scripts/setup.sh installs them)"
done

source "$(dirname "${BASH_SOURCE[0]}")/../support/dummy_jack_server.sh"

work="$(mktemp -d)"
app_pid_file="$work/standalone.pid"
cleanup() {
    if [ -s "$app_pid_file" ]; then kill -KILL "$(cat "$app_pid_file")" 2> /dev/null || true; fi
    stop_dummy_jack_server
    rm -rf "$work"
}
trap cleanup EXIT

start_dummy_jack_server "$work/jackd.log" || skip "the JACK server did not start: $(tail -n 3 "$work/jackd.log" | tr '\n' ' ')"

# The Standalone's settings in a home of its own: JACK, the server's ports as device, and the
# live input unmuted (JUCE's Standalone mutes it until told otherwise, against feedback).
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
settings="$HOME/.config/VELLOMIRE.settings"
mkdir -p "$(dirname "$settings")"
cat > "$settings" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

# xvfb-run waits for the Standalone; the Standalone's own pid gets the signal and its status is
# kept for the check below.
xvfb-run -a bash -c '"$1" & echo $! > "$2"; wait $!; echo $? > "$3"' _ \
    "$standalone" "$app_pid_file" "$work/standalone.status" > "$work/standalone.log" 2>&1 &
xvfb_pid=$!

for _ in $(seq 150); do
    jack_lsp 2> /dev/null | grep -q "^$client_name:out_2$" && break
    kill -0 "$xvfb_pid" 2> /dev/null || fail "the Standalone ended early: $(cat "$work/standalone.log")"
    sleep 0.2
done
ports="$(jack_lsp 2> /dev/null | grep "^$client_name:" || true)"
echo "the Standalone's ports:"
echo "$ports"
for port in in_1 in_2 out_1 out_2; do
    grep -qx "$client_name:$port" <<< "$ports" || fail "port $client_name:$port not visible"
done

"$burst_client" "$client_name" || fail "the burst did not come back processed"

kill -TERM "$(cat "$app_pid_file")"
for _ in $(seq 100); do
    kill -0 "$xvfb_pid" 2> /dev/null || break
    sleep 0.2
done
kill -0 "$xvfb_pid" 2> /dev/null && fail "the Standalone did not exit within 20 s of SIGTERM"
wait "$xvfb_pid" || true
status="$(cat "$work/standalone.status" 2> /dev/null || echo none)"
[ "$status" = 0 ] || fail "the Standalone exited with status $status on SIGTERM: $(tail -n 20 "$work/standalone.log")"

# Saved on the way out: still our device setup and the unmuted input, now with the plug-in's state.
for expected in '<PROPERTIES>' '</PROPERTIES>' 'deviceType="JACK"' 'name="shouldMuteInput" val="0"' 'name="filterState"'; do
    grep -qF "$expected" "$settings" || fail "settings file lacks $expected: $(cat "$settings")"
done
echo "clean exit on SIGTERM, settings saved"
