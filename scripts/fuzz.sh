#!/usr/bin/env bash
# Builds the fuzz harnesses with clang in build-fuzz/ and runs one of them for
# a given time, then prints how many inputs it ran and what it found.
#
#   scripts/fuzz.sh <harness> [seconds]      e.g. scripts/fuzz.sh profile 600
#
# The fuzzer starts from the harness's checked-in corpus and keeps what it
# learns in build-fuzz/fuzz-work/<harness>/corpus; inputs that break the
# harness land in build-fuzz/fuzz-work/<harness>/findings. Add a finding to
# the checked-in corpus once it is fixed, so that ctest keeps replaying it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
harness="${1:?usage: scripts/fuzz.sh <harness> [seconds]}"
seconds="${2:-60}"
build="$root/build-fuzz"
target="fuzz_$harness"

for tool in clang++ cmake ninja; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh needs $tool (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DTAGWELL_FUZZ=ON -DTAGWELL_BUILD_BENCH=OFF >/dev/null
fi
ninja -C "$build" "$target"

program="$(find "$build" -name "$target" -type f -perm -u+x | head -n 1)"
[ -n "$program" ] || { echo "no harness named $harness" >&2; exit 2; }
seeds="$(cat "$program.corpus")"
dictionary=()
[ -f "$program.dict" ] && dictionary=(-dict="$(cat "$program.dict")")

work="$build/fuzz-work/$harness"
mkdir -p "$work/corpus" "$work/findings"
log="$work/last-run.log"
start="$work/.run-start"
touch "$start"
echo "Fuzzing $harness for $seconds s (log: $log)"
status=0
"$program" "$work/corpus" "$seeds" "${dictionary[@]}" \
  -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/findings/" >"$log" 2>&1 || status=$?

execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
findings="$(find "$work/findings" -type f -newer "$start" | wc -l)"
echo "harness:  $harness"
echo "execs:    ${execs:-unknown}"
echo "corpus:   $(find "$work/corpus" -type f | wc -l) inputs"
echo "findings: $findings"
find "$work/findings" -type f -newer "$start" -printf '  %p\n'
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  tail -n 30 "$log"
  exit 1
fi
