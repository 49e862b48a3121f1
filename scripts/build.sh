#!/usr/bin/env bash
# The main job, for a fresh Debian 12 machine: installs what is missing (apt-get), builds the
# release modules and the command-line tools into build/release, installs the modules for the
# user (~/.vst3/vd_overdrive_demo.vst3, ~/.lv2/vd_overdrive_demo.lv2, ~/.clap/vd_overdrive_demo.clap,
# where Linux hosts look), and renders the demo phrase
# at a few settings into out/demo/ (scripts/demo.sh names the files).
#
# For every user instead: cmake -B build/release -DVD_VST3_INSTALL_DIR=/usr/local/lib/vst3,
# then run this as root.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset release -B build/release --fresh
cmake --build build/release
cmake --install build/release
bash scripts/demo.sh build/release
