#!/usr/bin/env bash
# The web page's checks, after the native workflows (they need a native build's vdhost, vdsignal,
# bundle and presets; default build/ci):
#
#   bash scripts/web-check.sh [BUILD_DIR]
#
# 1. the wasm workflow: the module built, its boundary and the engine's golden cases under node;
# 2. scripts/web.sh serving the page on a free loopback port, and headless Chromium (Debian's,
#    driven by playwright-core from tests/web/package-lock.json) rendering the demo phrase
#    through the page's AudioWorklet against vdhost, bit for bit, then using the page as a
#    person does. Artifacts (the screenshots, the renders) go to build/web-check/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/ci}
for tool in vdhost vdsignal; do
    if [ ! -x "$build/bin/$tool" ]; then
        echo "web-check: no $tool in $build: run its workflow first" >&2
        exit 1
    fi
done
bash scripts/setup.sh web

echo "== workflow wasm"
cmake --workflow --preset wasm --fresh

echo "== the page's checks: playwright-core from the lock file"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

work=build/web-check
rm -rf "$work"
mkdir -p "$work"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
VD_WEB_PORT=$port bash scripts/web.sh "$build" >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
url=http://127.0.0.1:$port/
for _ in $(seq 1 600); do
    if grep -q '^web: serving' "$work/server.log" && python3 - "$url" <<'PY' 2>/dev/null; then
import sys, urllib.request
urllib.request.urlopen(sys.argv[1], timeout=5)
PY
        break
    fi
    if ! kill -0 "$server" 2>/dev/null; then
        cat "$work/server.log" >&2
        echo "web-check: scripts/web.sh stopped" >&2
        exit 1
    fi
    sleep 0.5
done
echo "== the page at $url ($(stat -c %s out/web/vd_overdrive.wasm) bytes of module)"

echo "== the page's renders against vdhost"
node tests/web/page_bits.mjs "$url" out/web "$build/bin/vdhost" "$build/vd_overdrive_demo.vst3" \
    "$build/presets" "$work/bits"
echo "== the page in use"
node tests/web/page_use.mjs "$url" "$build/bin/vdsignal" "$build/bin/vdhost" \
    "$build/vd_overdrive_demo.vst3" "$build/presets" "$work/use"
echo "== web checks passed; screenshots in $work/use/page.png and $work/use/page-phone.png"
