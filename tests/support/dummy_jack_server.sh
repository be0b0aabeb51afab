#!/usr/bin/env bash
# Sourced by the tests that need a JACK server: one of their own, with the dummy backend (no sound
# card), named so that it meets no other server on the machine. Every JACK client the test starts
# afterwards finds it through JACK_DEFAULT_SERVER.
#
#   start_dummy_jack_server LOG_FILE   sets jackd_pid; fails when the server does not come up
#   stop_dummy_jack_server

jackd_pid=""

start_dummy_jack_server() {
    export JACK_DEFAULT_SERVER="vellomire-test-$$"
    # Without a sound card, jackd must not ask the session bus to reserve one.
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$1" 2>&1 &
    jackd_pid=$!
    for _ in $(seq 50); do
        jack_lsp > /dev/null 2>&1 && return 0
        kill -0 "$jackd_pid" 2> /dev/null || break
        sleep 0.2
    done
    jack_lsp > /dev/null 2>&1
}

stop_dummy_jack_server() {
    if [ -n "$jackd_pid" ]; then
        kill -TERM "$jackd_pid" 2> /dev/null || true
        wait "$jackd_pid" 2> /dev/null || true
        jackd_pid=""
    fi
}
