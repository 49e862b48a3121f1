#!/usr/bin/env bash
# The overdrive in the browser: builds the WebAssembly module and the page (the wasm preset),
# lays them out in out/web/ with the demo phrase (vdsignal's plucked strings, as scripts/demo.sh
# makes it), and serves that folder on http://127.0.0.1:8000/ until stopped (Ctrl-C).
#
#   bash scripts/web.sh [--no-serve] [BUILD_DIR]
#
# BUILD_DIR is a native build with vdsignal (default build/release, as scripts/build.sh leaves
# it, else build/ci; when neither has it, vdsignal is built in build/release). --no-serve stops
# after the layout. VD_WEB_PORT picks another port. A local address is a secure context, which
# the AudioWorklet and live input need; the server listens on the loopback interface only.
set -euo pipefail
cd "$(dirname "$0")/.."

serve=1
if [ "${1:-}" = "--no-serve" ]; then
    serve=0
    shift
fi
port=${VD_WEB_PORT:-8000}

bash scripts/setup.sh web

echo "== web: the module and the page (preset wasm)"
cmake --preset wasm >/dev/null
cmake --build --preset wasm

vdsignal=""
for build in ${1:-build/release build/ci}; do
    if [ -x "$build/bin/vdsignal" ]; then
        vdsignal=$build/bin/vdsignal
        break
    fi
done
if [ -z "$vdsignal" ]; then
    echo "== web: vdsignal for the demo phrase (build/release)"
    cmake --preset release -B build/release >/dev/null
    cmake --build build/release --target vdsignal
    vdsignal=build/release/bin/vdsignal
fi

out=out/web
rm -rf "$out"
mkdir -p "$out"
cp -r build/wasm/web/. "$out/"
"$vdsignal" generate pluck "$out/pluck.wav" --seconds 6.5 --level -6
echo "web: laid out the page in $out ($(stat -c %s "$out/vd_overdrive.wasm") bytes of module)"

if [ "$serve" -eq 1 ]; then
    echo "web: serving http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 - "$out" "$port" <<'PY'
import functools, http.server, sys

class Handler(http.server.SimpleHTTPRequestHandler):
    # The types module scripts and streaming compilation insist on, whatever the system's
    # mime.types says.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.js': 'text/javascript', '.wasm': 'application/wasm',
                      '.json': 'application/json', '.wav': 'audio/wav', '.css': 'text/css',
                      '.html': 'text/html'}

    def end_headers(self):
        self.send_header('Cache-Control', 'no-store')
        super().end_headers()

handler = functools.partial(Handler, directory=sys.argv[1])
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[2])), handler).serve_forever()
PY
fi
