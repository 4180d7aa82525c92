#!/usr/bin/env bash
# Runs the generated script programs (script/tests/GrammarFormsPrograms.h)
# through two builds of the script engine and compares what each printed:
# every output that changed must be one of a form whose meaning changed on
# purpose (the program's tags name them), and every output of the new build
# must be the model's.
#   script_compare.sh OLD_TREE [COUNT] [FIRST_SEED]
#     OLD_TREE    a checkout of the build before (a worktree of its commit):
#                 the runner and the generator of this clone are copied into
#                 it (script/tools, script/tests/GrammarForms*.h, a target in
#                 script/CMakeLists.txt) and built there
#     COUNT       programs (default 60000), a quarter in each language
#   OLD_BUILD     build folder of OLD_TREE (default OLD_TREE/build-compare)
#   BUILD_DIR     build folder of this clone (default build)
#   JOBS          compile jobs (default 3)
#   OUT           folder of the outputs and the report (default BUILD_DIR/script-compare)
# Exits with 1 when an output changed that no tag explains, or the new
# build's output is not the model's.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OLD_TREE=$(cd "${1:?usage: script_compare.sh OLD_TREE [COUNT] [FIRST_SEED]}" && pwd)
COUNT=${2:-60000}
FIRST=${3:-0}
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
OLD_BUILD=${OLD_BUILD:-$OLD_TREE/build-compare}
OUT=${OUT:-$BUILD_DIR/script-compare}
mkdir -p "$OUT"

# The runner and the generator in the old tree, as they are in this one.
mkdir -p "$OLD_TREE/script/tools"
cp "$ROOT/script/tools/ScriptRunner.cpp" "$OLD_TREE/script/tools/"
cp "$ROOT"/script/tests/GrammarFormsHost.h "$ROOT"/script/tests/GrammarFormsPrograms.h "$OLD_TREE/script/tests/"
if ! grep -q 'add_executable(script_runner' "$OLD_TREE/script/CMakeLists.txt"; then
  sed -n '/^# The runner of script programs/,/^endif()/p' "$ROOT/script/CMakeLists.txt" >"$OUT/runner.cmake"
  { echo; cat "$OUT/runner.cmake"; } >>"$OLD_TREE/script/CMakeLists.txt"
fi

build_runner() {   # build_runner TREE BUILD
  (
    ROOT=$1 BUILD_DIR=$2
    source "$ROOT/scripts/buildpaths.sh"
    export CXX=wineg++ CC=winegcc
    cmake -S "$SOURCE_LINK" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD_DIR" -j "${JOBS:-3}" --target script_runner >"$OUT/build-$(basename "$BUILD_DIR").log" 2>&1 ||
      { tail -30 "$OUT/build-$(basename "$BUILD_DIR").log" >&2; exit 1; }
  )
}
echo "building the runner of $OLD_TREE in $OLD_BUILD and of $ROOT in $BUILD_DIR"
build_runner "$OLD_TREE" "$OLD_BUILD"
build_runner "$ROOT" "$BUILD_DIR"

# A Wine prefix of the comparison's own; Wine's start at a fixed place
# (see test.sh: without its preloader it fails now and then otherwise).
export WINEPREFIX=${WINEPREFIX:-$OUT/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='
[ -d "$WINEPREFIX/drive_c" ] || bash "$ROOT/scripts/wineprefix.sh" "$WINEPREFIX" >"$OUT/wineprefix.log" 2>&1
run() {   # run BUILD NAME
  # A program that never ends is printed as such and ends the runner: it
  # goes on from the next seed.
  local next=$FIRST end=$((FIRST + COUNT)) last
  : >"$OUT/$2.txt"
  while [ "$next" -lt "$end" ]; do
    setarch "$(uname -m)" -R wine "$1/script/script_runner.exe.so" gen "$next" "$((end - next))" >>"$OUT/$2.txt" || true
    last=$(grep -a '^# ' "$OUT/$2.txt" | tail -n 1 | cut -d' ' -f2)
    if [ -z "$last" ] || [ "$last" -lt "$next" ]; then
      echo "the runner of $1 printed nothing from seed $next" >&2
      return 1
    fi
    next=$((last + 1))
  done
}
echo "running $COUNT programs through both"
run "$OLD_BUILD" old &
old_job=$!
run "$BUILD_DIR" new
wait "$old_job"
wineserver -k 2>/dev/null || true

python3 - "$OUT/old.txt" "$OUT/new.txt" <<'EOF' | tee "$OUT/report.txt"
import sys
from collections import Counter

def load(path):
    lines = open(path, encoding='utf-8', errors='replace').read().split('\n')
    recs = {}
    for i in range(0, len(lines) - 2, 3):
        head, model, out = lines[i], lines[i + 1], lines[i + 2]
        _, seed, language, family, tags = head.split(' ')
        recs[int(seed)] = (language, family, tags, model[2:], out[2:])
    return recs

def agrees(out, model):   # as grammarforms::Agrees
    if out == model:
        return True
    star = model.find('compile * ')
    if star < 0 or out[:star + 8] != model[:star + 8]:
        return False
    space = out.find(' ', star + 8)
    return space >= 0 and out[space + 1:] == model[star + 10:]

# The kind a change is counted under: the first of its tags in this order.
ORDER = ['impure-declared', 'other-dims', 'set-stmt', 'rem-glued', 'element-of-value', 'declared-element', 'after-main', 'rem-word', 'rebind', 'mixed-class', 'declared-step', 'separator-comment', 'trailing-comment', 'line-end-semicolon', 'element-member', 'nested-index',
         'first-line', 'unclosed-comment', 'unreadable', 'variant-increment', 'element-increment',
         'empty-statement', 'wide-semicolon', 'wide-blank', 'default-text', 'default-text-tail']
old, new = load(sys.argv[1]), load(sys.argv[2])
if set(old) != set(new):
    sys.exit('the two runs hold different programs: %d and %d' % (len(old), len(new)))
print('programs per language:', dict(sorted(Counter(r[0] for r in new.values()).items())))
print('programs per family:', dict(sorted(Counter(r[1] for r in new.values()).items())))
print('programs with a tag:', sum(r[2] != '-' for r in new.values()))
changed = [s for s in new if new[s][4] != old[s][4]]
print('changed outputs:', len(changed))
kinds = Counter()
unexplained, offmodel = [], []
for s in changed:
    tags = new[s][2].split(',')
    kind = next((t for t in ORDER if t in tags), None)
    if kind is None:
        unexplained.append(s)
    else:
        kinds[kind] += 1
for kind in ORDER:
    if kinds[kind]:
        print('  %-18s %d' % (kind, kinds[kind]))
offmodel = [s for s in new if not agrees(new[s][4], new[s][3])]
print('changed outputs that no tag explains:', len(unexplained))
print('outputs of the new build that are not the model\'s:', len(offmodel))
for s in (unexplained + offmodel)[:20]:
    r = new[s]
    print('seed %d %s %s %s\n  model %s\n  old   %s\n  new   %s' % (s, r[0], r[1], r[2], r[3], old[s][4], r[4]))
sys.exit(1 if unexplained or offmodel else 0)
EOF
