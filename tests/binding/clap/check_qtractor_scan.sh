#!/usr/bin/env bash
# Qtractor's plug-in scanner lists the CLAP module as a real host sees it.
#   check_qtractor_scan.sh SCANNER MODULE
# The scanner reads "CLAP:<path>" lines on standard input and prints one line per plug-in it
# could open: CLAP|name|audio in:out|note ports in:out|parameters writable:read-only|flags|
# path|index|hash (the hash changes from run to run). It offers the plug-in no host extension,
# ignores init's answer and never activates it. Run headless, with a settings folder of its own.
set -euo pipefail
scanner=$1
module=$2

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=$(echo "CLAP:$module" | HOME="$home" XDG_CONFIG_HOME="$home" QT_QPA_PLATFORM=offscreen \
    timeout 60 "$scanner" 2>"$home/stderr" || true)
line=$(printf '%s\n' "$out" | grep '^CLAP|' || true)
expected="CLAP|Vardane overdrive example|1:1|0:0|3:0|EXT,RT|$module|0|"
case "$line" in
"$expected"0x*)
    echo "ok: $line"
    ;;
*)
    echo "scanner printed:"
    printf '%s\n' "$out"
    echo "stderr:"
    cat "$home/stderr"
    echo "expected a line starting with: $expected"
    exit 1
    ;;
esac
