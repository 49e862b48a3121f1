#!/usr/bin/env bash
# Validates the bundle's description against the vocabularies it uses, as installed by lv2-dev:
#   check_description.sh SORD_VALIDATE LV2_VOCABULARY_DIR BUNDLE
# Passes when sord_validate finds no error (it exits non-zero and names each one otherwise).
set -euo pipefail
validate=$1
vocab=$2
bundle=$3
files=()
for name in core units log urid schemas port-groups presets; do
    files+=("$vocab/$name.lv2"/*.ttl)
done
"$validate" "${files[@]}" "$bundle"/*.ttl
