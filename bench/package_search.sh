#!/usr/bin/env bash
# Times the package search against GNU find doing the same search on the same tree: files only,
# names at least 38 characters long beginning with ZELKOVA_ in any case, links not followed, one
# file system. Builds the tree once (at least 200,000 files in nested folders, a few hundred
# packages among them) and the search driver in an optimised build of its own.
#
# usage: bench/package_search.sh [TREE_DIR] [REPETITIONS]
#   TREE_DIR     where the tree is made or reused (default /tmp/tiltdesk-bench-tree)
#   REPETITIONS  timed runs of each, alternating (default 9)
#   BUILD_DIR    environment: the optimised build (default build-bench beside this folder)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
TREE=${1:-/tmp/tiltdesk-bench-tree}
REPS=${2:-9}
BUILD=${BUILD_DIR:-$ROOT/build-bench}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DTILTDESK_WITH_QT=OFF -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
ninja -C "$BUILD" -j2 package_search_bench >/dev/null
DRIVER=$BUILD/tests/updates/package_search_bench

python3 - "$TREE" <<'PY'
import os, random, sys
tree = sys.argv[1]
marker = os.path.join(tree, ".complete")
if os.path.exists(marker):
    sys.exit(0)
os.makedirs(tree, exist_ok=True)
rng = random.Random(42)
files = 0
packages = 0
# 20 x 20 x 25 leaf folders of 20 files each, with the folders above holding files too.
for a in range(20):
    for b in range(20):
        for c in range(25):
            d = os.path.join(tree, "vol%02d" % a, "set%02d" % b, "dir%02d" % c)
            os.makedirs(d, exist_ok=True)
            for i in range(20):
                name = "file_%05d_%02d.dat" % (rng.randrange(100000), i)
                if rng.random() < 0.0015:
                    name = "ZELKOVA_%05d_%02d%02d_%02d%02d%04d_%s_%d%s.EXE" % (
                        rng.randrange(100000), rng.randrange(20), rng.randrange(100),
                        rng.randrange(1, 13), rng.randrange(1, 29), 1990 + rng.randrange(20),
                        rng.choice("PSB"), rng.randrange(10), "ABCDEFG")
                    if rng.random() < 0.3:
                        name = name.lower()
                    packages += 1
                elif rng.random() < 0.01:
                    name = "zelkova_short_%d.txt" % i  # prefix matches, too short
                fd = os.open(os.path.join(d, name), os.O_CREAT | os.O_WRONLY, 0o644)
                os.close(fd)
                files += 1
        for i in range(10):
            fd = os.open(os.path.join(tree, "vol%02d" % a, "set%02d" % b, "note%d.txt" % i),
                         os.O_CREAT | os.O_WRONLY, 0o644)
            os.close(fd)
            files += 1
open(marker, "w").close()
print("tree: %d files, %d packages" % (files, packages), file=sys.stderr)
PY

PATTERN='zelkova_??????????????????????????????*'  # 8 + 30 characters at least
run_find() { find "$TREE" -xdev -type f -iname "$PATTERN"; }
run_ours() { "$DRIVER" "$TREE"; }

# Both must find the same files.
if ! diff <(run_find | sort) <(run_ours | sort) >/dev/null; then
  echo "the two searches disagree" >&2
  exit 1
fi
echo "files in tree: $(find "$TREE" -type f | wc -l), packages found: $(run_ours | wc -l)"

now() { date +%s%N; }
run_find >/dev/null
run_ours >/dev/null  # warm the caches for both
finds=()
ours=()
ratios=()
for ((i = 0; i < REPS; i++)); do
  t0=$(now); run_find >/dev/null; t1=$(now)
  run_ours >/dev/null; t2=$(now)
  f=$(((t1 - t0) / 1000)); o=$(((t2 - t1) / 1000))
  finds+=("$f"); ours+=("$o")
  ratios+=("$(python3 -c "print('%.3f' % ($o / $f))")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "find:   median $(median "${finds[@]}") us  (runs: ${finds[*]})"
echo "search: median $(median "${ours[@]}") us  (runs: ${ours[*]})"
echo "ratio search/find: median $(median "${ratios[@]}")  (runs: ${ratios[*]})"
