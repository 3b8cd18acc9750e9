#!/usr/bin/env bash
# Packing figures: lantrix-cli pack against `tar cf` of the same tree, in turn, for two mods generated in /tmp:
#   small  20,000 files of 1-20 KiB in nested folders
#   big    one file of 2 GiB
# Before each timed step the page cache is written out with `sync` (the sources stay cached, as a mod author's
# freshly edited files are). Prints the median wall clock of each side over the rounds, their ratio and the
# peak memory (maximum resident set, GNU time's %M) of lantrix-cli, then removes everything it made.
# Usage: switcher/engine/bench/pack_bench.sh [BUILD_DIR]   (default build/release)
# LANTRIX_PACK_FILES (20000), LANTRIX_PACK_BIG_MIB (2048), LANTRIX_PACK_ROUNDS (5), LANTRIX_PACK_BIG_ROUNDS (3)
# size the cases, LANTRIX_PACK_CASES ("small big") picks them, LANTRIX_PACK_CLI names another lantrix-cli to
# time (an older build, to compare).
set -euo pipefail

build=${1:-build/release}
cli=$(realpath "${LANTRIX_PACK_CLI:-$build/switcher/cli/lantrix-cli}")
files=${LANTRIX_PACK_FILES:-20000}
big_mib=${LANTRIX_PACK_BIG_MIB:-2048}
rounds=${LANTRIX_PACK_ROUNDS:-5}
big_rounds=${LANTRIX_PACK_BIG_ROUNDS:-3}
cases=${LANTRIX_PACK_CASES:-small big}
time_tool=/usr/bin/time
[ -x "$time_tool" ] || { echo "pack_bench: GNU time (/usr/bin/time) is needed" >&2; exit 1; }

work=$(mktemp -d /tmp/lantrix-pack-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

bench_name=pack_bench
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

# Times pack and tar cf of MOD/data in turn; prints the summary line for the case.
run_case() {
    local label=$1 mod=$2 n=$3
    local pack_t=() tar_t=() peak=0 t m
    tar cf /dev/null -C "$mod" data # read the tree once, so both sides find it cached
    for ((r = 0; r < n; r++)); do
        read -r t m < <(measure tar cf "$work/out.tar" -C "$mod" data)
        tar_t+=("$t")
        rm -f "$work/out.tar"
        read -r t m < <(measure "$cli" pack "$mod/data" "$work/out.rmd" --name Bench --version 1.0)
        pack_t+=("$t")
        [ "$m" -gt "$peak" ] && peak=$m
        "$cli" info "$work/out.rmd" >/dev/null 2>&1 || { echo "pack_bench: the package does not read back" >&2; exit 1; }
        rm -f "$work/out.rmd"
    done
    local p q
    p=$(printf '%s\n' "${pack_t[@]}" | median)
    q=$(printf '%s\n' "${tar_t[@]}" | median)
    awk -v label="$label" -v p="$p" -v q="$q" -v peak="$peak" -v n="$n" 'BEGIN {
        printf "pack %-22s vs tar cf: %7.3f s vs %7.3f s = %.2fx   peak %.1f MiB   (median of %d)\n",
               label, p, q, p / (q > 0.005 ? q : 0.005), peak / 1024, n }'
}

echo "lantrix-cli: $cli"
if [[ " $cases " == *" small "* ]]; then
    python3 - "$work/small" "$files" <<'PY'
import os, random, sys
root, files = sys.argv[1], int(sys.argv[2])
random.seed(17)
block = os.urandom(1 << 20)
for i in range(files):
    folder = os.path.join(root, "data", f"folder{i % 50:02d}", f"sub{(i // 50) % 8}")
    os.makedirs(folder, exist_ok=True)
    size = random.randint(1 << 10, 20 << 10)
    off = (i * 4099) % (len(block) - size)
    with open(os.path.join(folder, f"file{i:05d}.bin"), "wb") as f:
        f.write(block[off:off + size])
PY
    run_case "$files small files" "$work/small" "$rounds"
    rm -rf "$work/small"
fi
if [[ " $cases " == *" big "* ]]; then
    mkdir -p "$work/big/data"
    python3 - "$work/big/data/big.bin" "$big_mib" <<'PY'
import os, sys
block = os.urandom(8 << 20)
with open(sys.argv[1], "wb") as f:
    for _ in range(int(sys.argv[2]) // 8):
        f.write(block)
PY
    run_case "one $big_mib MiB file" "$work/big" "$big_rounds"
    rm -rf "$work/big"
fi
