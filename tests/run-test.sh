#!/bin/sh
# Runs one test program headless, with a settings store of its own that is removed afterwards.
config=$(mktemp -d) || exit 1
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"
export QT_QPA_PLATFORM=offscreen
"$@"
