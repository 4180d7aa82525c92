#!/usr/bin/env bash
# The program's jobs on a data.mdb of 1,300,000 orders with a database
# tool's computed columns against the same jobs on the plain file
# (toolrules_bench), for two builds in turn on the same files: each build's
# ratios (changed / plain) job by job, the medians over the runs, and A's
# time on the changed file over B's on the plain one (A/B).
#
#   bash bench/tool_rules_beside.sh BUILD_A BUILD_B [RUNS]
#     BUILD_A/B  build folders holding bench/toolrules_bench.exe.so (this
#                tree's and an earlier tree's with this benchmark added)
#     RUNS       runs of each, in turn (default 3)
#   WINEPREFIX   a Wine prefix made by scripts/wineprefix.sh (default:
#                BUILD_A's)
#   TOVANI_TOOLRULES_DIR  where the files are kept (default: BUILD_A's
#                bench-data/toolrules; made by the first run when missing)
# Runs on an Xvfb display of its own.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
a=${1:?usage: tool_rules_beside.sh BUILD_A BUILD_B [RUNS]}
b=${2:?usage: tool_rules_beside.sh BUILD_A BUILD_B [RUNS]}
runs=${3:-3}
for build in "$a" "$b"; do
  [ -f "$build/bench/toolrules_bench.exe.so" ] || { echo "tool_rules_beside.sh: no $build/bench/toolrules_bench.exe.so" >&2; exit 1; }
done
export WINEPREFIX=${WINEPREFIX:-$a/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export TOVANI_TOOLRULES_DIR=${TOVANI_TOOLRULES_DIR:-$a/bench-data/toolrules}
source "$ROOT/scripts/xvfb.sh"
start_xvfb || { echo "tool_rules_beside.sh: no X display" >&2; exit 1; }
out=$(mktemp -d /tmp/tovani-toolrules.XXXXXX)
trap 'stop_all; rm -rf "$out"' EXIT

# One run of a build: its tables (for each set of rules: job, plain and
# changed medians, ratios; "refused" where a job failed) and what stopped a
# job. Each table is kept in NAME.setN too.
run_once() {   # run_once BUILD NAME
  local log="$out/$2.log"
  wine "$1/bench/toolrules_bench.exe.so" >"$log" 2>&1
  if ! grep -q '^rules: ' "$log"; then
    cat "$log" >&2
    echo "tool_rules_beside.sh: the run of $1 printed no table" >&2
    return 1
  fi
  awk -v o="$out/$2" '/^rules: /{t=1; n++} t && NF==0 {t=0; print ""} t {print; if (NF==7) print > (o ".set" n)}' "$log"
}
for r in $(seq 1 "$runs"); do
  for side in A B; do
    build=$a
    [ "$side" = B ] && build=$b
    echo "=== run $r $side ($build):"
    run_once "$build" "$side$r" || exit 1
  done
done
# The median over the runs of each job's ratio (processor time, wall clock);
# "refused" where a job failed in a run.
median() {   # median FILES JOB FIELD
  cat $1 2>/dev/null | awk -v j="$2" -v f="$3" '$1==j {print $f}' |
    sort -n | awk '{v[NR]=$1; if ($1 !~ /^[0-9.]+$/) bad=1} END {print bad ? "refused" : (NR ? v[int((NR+1)/2)] : "-")}'
}
echo "=== medians over $runs runs of the ratio changed / plain (processor time, wall clock); A: $a, B: $b;"
echo "    A/B: A's processor time on the changed file over B's on the plain file"
for set in $(ls "$out" | sed -n 's/^A1\.set//p' | sort -n); do
  grep -m "$set" '^rules: ' "$out/A1.log" | tail -n 1
  printf '%-16s %10s %10s %10s %10s %10s\n' job A A_wall B B_wall A/B
  for job in open list stat stat_year add edit delete all sqlite_list sqlite_stat_year; do
    changed=$(median "$out/A*.set$set" "$job" 3)
    plain=$(median "$out/B*.set$set" "$job" 2)
    across=$(awk -v c="$changed" -v p="$plain" 'BEGIN {print (c ~ /^[0-9.]+$/ && p ~ /^[0-9.]+$/ && p > 0) ? sprintf("%.3f", c / p) : "-"}')
    printf '%-16s %10s %10s %10s %10s %10s\n' "$job" "$(median "$out/A*.set$set" "$job" 4)" \
      "$(median "$out/A*.set$set" "$job" 7)" "$(median "$out/B*.set$set" "$job" 4)" \
      "$(median "$out/B*.set$set" "$job" 7)" "$across"
  done
done
