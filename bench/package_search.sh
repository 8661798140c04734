#!/usr/bin/env bash
# Times the package search against GNU find and, when installed, fd doing the same search on the
# same tree: files only, names at least 38 characters long beginning with ZELKOVA_ in any case,
# links not followed, one file system. Builds the tree once (at least 200,000 files in nested
# folders, a few hundred packages among them) and the search driver in an optimised build of its
# own. Checks that all of them find the same files and that the search gives the same order on
# every run.
#
# Two figures: warm, with the tree's folders in the page cache, and cold, with the page cache
# dropped before each run (a medium just plugged in). Dropping the cache takes root and a writable
# /proc/sys/vm/drop_caches; where that is refused (an unprivileged container) the cold figure is
# left out and the script says so.
#
# usage: bench/package_search.sh [--warm | --cold] [TREE_DIR] [REPETITIONS [COLD_REPETITIONS]]
#   --warm, --cold    only that figure (default both)
#   TREE_DIR          where the tree is made or reused (default /tmp/tiltdesk-bench-tree)
#   REPETITIONS       timed warm runs of each tool, alternating (default 9)
#   COLD_REPETITIONS  timed cold runs of each tool, alternating (default 3)
#   BUILD_DIR         environment: the optimised build (default build-bench beside this folder)
set -euo pipefail

WARM=1
COLD=1
case "${1:-}" in
  --warm) COLD=0; shift ;;
  --cold) WARM=0; shift ;;
esac
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TREE=${1:-/tmp/tiltdesk-bench-tree}
REPS=${2:-9}
COLD_REPS=${3:-3}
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
FD=$(command -v fdfind || command -v fd || true)
run_find() { find "$TREE" -xdev -type f -iname "$PATTERN"; }
# Hidden files and ignore files count like any other; -t f: regular files, links not followed.
run_fd() { "$FD" -u --one-file-system -t f -i '^zelkova_.{30}' "$TREE"; }
run_ours() { "$DRIVER" "$TREE"; }
tools=(find)
[ -n "$FD" ] && tools+=(fd)
tools+=(ours)

# All must find the same files, and the search the same order each time.
reference=$(run_find | sort)
for tool in "${tools[@]}"; do
  if [ "$(run_$tool | sort)" != "$reference" ]; then
    echo "the search of $tool disagrees with find" >&2
    exit 1
  fi
done
if [ "$(run_ours)" != "$(run_ours)" ]; then
  echo "the search gave two different orders" >&2
  exit 1
fi
[ -n "$FD" ] || echo "fd is not installed (fd-find): compared with find only"
echo "files in tree: $(find "$TREE" -type f ! -name .complete | wc -l), packages found: $(run_ours | wc -l)"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null

# Runs each tool reps times, in turn, dropping the cache before each run when cold; prints the
# medians in milliseconds and the search's against the others'.
measure() {
  local label=$1 reps=$2 cold=$3 tool i t0 t1
  declare -A times=()
  for ((i = 0; i < reps; i++)); do
    for tool in "${tools[@]}"; do
      if [ "$cold" = 1 ]; then drop_caches; fi
      t0=$(now); "run_$tool" >/dev/null; t1=$(now)
      times[$tool]+="$(((t1 - t0) / 1000)) "
    done
  done
  echo "$label, median of $reps alternating runs:"
  declare -A med=()
  for tool in "${tools[@]}"; do
    # shellcheck disable=SC2086
    med[$tool]=$(median ${times[$tool]})
    printf '  %-6s %8s ms   (runs, us: %s)\n' "$tool" "$(ratio "${med[$tool]}" 1000)" \
      "${times[$tool]% }"
  done
  for tool in "${tools[@]}"; do
    [ "$tool" = ours ] && continue
    printf '  search/%s: %sx\n' "$tool" "$(ratio "${med[ours]}" "${med[$tool]}")"
  done
}

if [ "$WARM" = 1 ]; then
  for tool in "${tools[@]}"; do "run_$tool" >/dev/null; done  # fill the caches for all
  measure "warm" "$REPS" 0
fi
if [ "$COLD" = 1 ]; then
  if [ -w /proc/sys/vm/drop_caches ] && drop_caches; then
    measure "cold (page cache dropped before each run)" "$COLD_REPS" 1
  else
    echo "cold: left out, the page cache cannot be dropped here (needs root and a writable" \
      "/proc/sys/vm/drop_caches)"
  fi
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
