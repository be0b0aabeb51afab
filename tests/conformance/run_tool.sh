#!/usr/bin/env bash
# Runs one of the conformance tools on the built plug-in, or skips (exit 77, ctest's
# SKIP_RETURN_CODE) with a message where this machine does not have it.
#
#   run_tool.sh ENV_VAR TOOL_NAME ARGS...
#
# The tool is $ENV_VAR if set, else ../shared/tools/TOOL_NAME beside the repository (CI has it).
set -euo pipefail

env_var="$1"
tool_name="$2"
shift 2

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tool="${!env_var:-$root/../shared/tools/$tool_name}"

if [ ! -x "$tool" ]; then
    case "$tool_name" in
        vst3-validator) how="build the 'validator' target of Steinberg's VST3 SDK (github.com/steinbergmedia/vst3sdk)" ;;
        pluginval) how="build Tracktion's pluginval (github.com/Tracktion/pluginval) or take one of its releases" ;;
        *) how="install it" ;;
    esac
    echo "skipped: $tool_name not found at $tool; $how and set $env_var to its path"
    exit 77
fi

echo "running: $tool $*"
exec "$tool" "$@"
