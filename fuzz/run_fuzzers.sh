#!/bin/sh
# Runs every fuzz target built in BUILD_DIR for SECONDS each, all at once, from its saved
# corpus (tests/fuzz/corpus/<target>, or the drop-file readers' in
# tests/fixtures/dropfiles/corpus/<target>). New inputs go to BUILD_DIR/work/<target>,
# findings to BUILD_DIR/findings/<target>/. Exits 1 when any target found something.
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS
set -u
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/logs"
pids=""
for bin in "$build"/fuzz/*_fuzzer "$build"/fuzz/session/*_fuzzer "$build"/fuzz/league/*_fuzzer; do
  [ -x "$bin" ] || continue
  t=$(basename "$bin" _fuzzer)
  if [ -d "$root/tests/fuzz/corpus/$t" ]; then seed="$root/tests/fuzz/corpus/$t"
  else seed="$root/tests/fixtures/dropfiles/corpus/$t"; fi
  mkdir -p "$build/work/$t" "$build/findings/$t"
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t/" "$build/work/$t" "$seed" > "$build/logs/$t.log" 2>&1 &
  pids="$pids $!:$t"
done
status=0
for entry in $pids; do
  pid=${entry%%:*}
  t=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$')
    printf '  %-14s ok   %10s runs\n' "$t" "${runs:-?}"
  else
    printf '  %-14s FOUND SOMETHING: see %s and %s\n' "$t" "$build/logs/$t.log" "$build/findings/$t/"
    status=1
  fi
done
exit $status
