#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite,
# then builds the tree again with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the same suite there (scripts/test-sanitizers.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$root/build" --output-on-failure -j2 --timeout 600
bash "$root/scripts/test-sanitizers.sh"
