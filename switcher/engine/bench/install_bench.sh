#!/usr/bin/env bash
# Install and uninstall figures: the durable lantrix-cli install and uninstall (journal, install record,
# hashes, flushed to disk) against the plain tools on the same trees, in turn, for three mods made in /tmp:
#   tree   2,000 files, 1 GiB in all, every tenth replacing a game file
#   small  20,000 files of 1-20 KiB, 2,000 of them replacing game files, 400 of those spelt in another case
#   big    one file of 2 GiB
# The plain sides: install = `cp -r` of the mod's data into a copy of the game folder followed by `sync`;
# uninstall = `rm -r` of the data folder + restoring the game's originals (`cp -r`) + `sync`, and the bare
# unlink of every installed file + rename of every backup back + `sync` of a folder lantrix-cli installed.
# `sync` runs before each timed step. Prints the medians, the ratios (the median of each round's ratio, with the
# lowest and highest), the share of lantrix-cli's time spent on the journal and record, on hashing and on
# flushing, and its peak memory (GNU time's %M); then removes everything it made.
# Usage: switcher/engine/bench/install_bench.sh [BUILD_DIR]   (default build/release)
# LANTRIX_INSTALL_CASES ("tree small big") picks the cases, LANTRIX_INSTALL_ROUNDS (7) the rounds of the small
# case and LANTRIX_INSTALL_BIG_ROUNDS (5) those of the two big ones.
set -euo pipefail

build=${1:-build/release}
cli=$(realpath "$build/switcher/cli/lantrix-cli")
cases=${LANTRIX_INSTALL_CASES:-tree small big}
rounds=${LANTRIX_INSTALL_ROUNDS:-7}
big_rounds=${LANTRIX_INSTALL_BIG_ROUNDS:-5}
time_tool=/usr/bin/time
[ -x "$time_tool" ] || { echo "install_bench: GNU time (/usr/bin/time) is needed" >&2; exit 1; }

work=$(mktemp -d /tmp/lantrix-install-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

bench_name=install_bench
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
# "median min max" of the ratios of two lists of times taken in turn (round by round), so that a drift of the
# machine's speed between rounds does not count.
ratios() {
    paste -d' ' <(printf '%s\n' $1) <(printf '%s\n' $2) | awk '{ print $1 / ($2 > 0.0005 ? $2 : 0.0005) }' |
        sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                                           printf "%.2f %.2f %.2f", m, v[1], v[NR] }'
}

# The three shares of lantrix-cli's last run (from its --timings line), as "journal hashing flush" seconds.
shares() { sed -n 's/^timings: journal and record \([0-9.]*\) s, hashing \([0-9.]*\) s, flush to disk \([0-9.]*\) s$/\1 \2 \3/p' "$work/stderr.txt"; }

files_of() { (cd "$1" && find data -type f | sort); }

run_case() {
    local label=$1 root=$2 n=$3
    local mod=$root/mod game=$root/game original=$root/game-original
    "$cli" pack "$mod/data" "$game/bench.rmd" --name Bench --version 1.0 2>/dev/null
    cp -a "$game" "$original"
    local cp_t=() rm_t=() un_t=() in_t=() out_t=() peak=0 j=() h=() f=() uj=() uh=() uf=() t m a b c
    for ((r = 0; r < n; r++)); do
        # Plain install and uninstall on a copy of the game folder.
        rm -rf "$root/copy" && cp -a "$original" "$root/copy"
        read -r t m < <(measure bash -c "cp -r '$mod/data/.' '$root/copy/data/' && sync")
        cp_t+=("$t")
        read -r t m < <(measure bash -c "rm -r '$root/copy/data' && cp -r '$original/data' '$root/copy/data' && sync")
        rm_t+=("$t")
        rm -rf "$root/copy"

        read -r t m < <(measure "$cli" install bench.rmd --game "$game" --timings)
        in_t+=("$t")
        [ "$m" -gt "$peak" ] && peak=$m
        read -r a b c < <(shares)
        j+=("$a") h+=("$b") f+=("$c")
        # The bare unlink + rename of the same files, on a copy of what lantrix-cli installed.
        cp -a "$game" "$root/copy"
        python3 - "$root/copy" "$mod/data" >"$root/unlink.py" <<'PY'
import os, sys
game, mod = sys.argv[1], sys.argv[2]
# Every installed file, then every backup back under its name: what any uninstall must do at least.
print("import os, sys")
print("targets = []")
for d, _, names in os.walk(mod):
    for n in names:
        rel = os.path.relpath(os.path.join(d, n), os.path.dirname(mod))
        print(f"targets.append({rel!r})")
print(f"game = {game!r}")
print("""
lower = {}
for d, _, names in os.walk(os.path.join(game, 'data')):
    for n in names:
        p = os.path.join(d, n)
        lower[os.path.relpath(p, game).lower()] = p
suffix = '_BACKUP_BY_INSTALLER_DONOT_DELETE'
for t in targets:
    os.unlink(lower[t.lower()])
for k, p in lower.items():
    if k.endswith(suffix.lower()):
        os.rename(p, p[: -len(suffix)])
os.sync()
""")
PY
        read -r t m < <(measure python3 "$root/unlink.py")
        out_t+=("$t")
        rm -rf "$root/copy"

        read -r t m < <(measure "$cli" uninstall bench.rmd --game "$game" --timings)
        un_t+=("$t")
        [ "$m" -gt "$peak" ] && peak=$m
        read -r a b c < <(shares)
        uj+=("$a") uh+=("$b") uf+=("$c")
        if [ "$(files_of "$game")" != "$(files_of "$original")" ]; then
            echo "install_bench: the uninstall did not give the game folder back" >&2
            exit 1
        fi
    done
    local ci ri ui ii oi rin run rout
    rin=$(ratios "${in_t[*]}" "${cp_t[*]}")
    run=$(ratios "${un_t[*]}" "${rm_t[*]}")
    rout=$(ratios "${un_t[*]}" "${out_t[*]}")
    ci=$(printf '%s\n' "${cp_t[@]}" | median)
    ri=$(printf '%s\n' "${rm_t[@]}" | median)
    ii=$(printf '%s\n' "${in_t[@]}" | median)
    ui=$(printf '%s\n' "${un_t[@]}" | median)
    oi=$(printf '%s\n' "${out_t[@]}" | median)
    awk -v label="$label" -v i="$ii" -v c="$ci" -v u="$ui" -v r="$ri" -v o="$oi" -v peak="$peak" -v n="$n" \
        -v rin="$rin" -v run="$run" -v rout="$rout" \
        -v j="$(printf '%s\n' "${j[@]}" | median)" -v h="$(printf '%s\n' "${h[@]}" | median)" \
        -v f="$(printf '%s\n' "${f[@]}" | median)" -v uj="$(printf '%s\n' "${uj[@]}" | median)" \
        -v uh="$(printf '%s\n' "${uh[@]}" | median)" -v uf="$(printf '%s\n' "${uf[@]}" | median)" 'BEGIN {
        d = 0.005
        split(rin, a, " "); split(run, b, " "); split(rout, e, " ")
        printf "%s (medians of %d rounds; ratio = median of the per-round ratios [lowest-highest]; peak memory %.1f MiB)\n",
               label, n, peak / 1024
        printf "  install   %6.3f s vs cp -r + sync           %6.3f s = %.2fx [%.2f-%.2f]   journal %2.0f%%, hashing %2.0f%%, flush %2.0f%%\n",
               i, c, a[1], a[2], a[3], 100 * j / (i > d ? i : d), 100 * h / (i > d ? i : d), 100 * f / (i > d ? i : d)
        printf "  uninstall %6.3f s vs rm -r + restore + sync %6.3f s = %.2fx [%.2f-%.2f]   journal %2.0f%%, hashing %2.0f%%, flush %2.0f%%\n",
               u, r, b[1], b[2], b[3], 100 * uj / (u > d ? u : d), 100 * uh / (u > d ? u : d), 100 * uf / (u > d ? u : d)
        printf "  uninstall %6.3f s vs unlink + rename + sync %6.3f s = %.2fx [%.2f-%.2f]\n", u, o, e[1], e[2], e[3]
    }'
    rm -rf "$root"
}

echo "lantrix-cli: $cli"
if [[ " $cases " == *" tree "* ]]; then
    python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(7)
files, total = 2000, 1 << 30
weights = [random.expovariate(1.0) for _ in range(files)]
scale = total / sum(weights)
block = os.urandom(8 << 20)
for i, w in enumerate(weights):
    size = max(1, int(w * scale))
    rel = os.path.join("data", f"folder{i % 40:02d}", f"sub{i % 7}", f"file{i:04d}.bin")
    os.makedirs(os.path.dirname(os.path.join(root, "mod", rel)), exist_ok=True)
    with open(os.path.join(root, "mod", rel), "wb") as f:
        left, off = size, (i * 4099) % len(block)
        while left:
            n = min(left, len(block) - off)
            f.write(block[off:off + n]); left -= n; off = 0
    if i % 10 == 0:
        os.makedirs(os.path.dirname(os.path.join(root, "game", rel)), exist_ok=True)
        with open(os.path.join(root, "game", rel), "wb") as f:
            f.write(b"original game file\r\n" * 200)
os.makedirs(os.path.join(root, "game", "data"), exist_ok=True)
PY
    run_case "2,000 files, 1 GiB" "$work/tree" "$big_rounds"
fi
if [[ " $cases " == *" small "* ]]; then
    python3 - "$work/small" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(17)
block = os.urandom(1 << 20)
for i in range(20000):
    parts = ["data", f"folder{i % 50:02d}", f"sub{(i // 50) % 8}", f"file{i:05d}.bin"]
    size = random.randint(1 << 10, 20 << 10)
    off = (i * 4099) % (len(block) - size)
    path = os.path.join(root, "mod", *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(block[off:off + size])
    if i % 10 == 0:  # 2,000 replace game files; 400 of those the game spells in upper case
        if i % 50 == 0:
            parts = ["data"] + [p.upper() for p in parts[1:]]
        path = os.path.join(root, "game", *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"original game file\r\n" * 50)
PY
    run_case "20,000 files of 1-20 KiB" "$work/small" "$rounds"
fi
if [[ " $cases " == *" big "* ]]; then
    mkdir -p "$work/big/mod/data/models" "$work/big/game/data"
    python3 - "$work/big/mod/data/models/big.bin" <<'PY'
import os, sys
block = os.urandom(8 << 20)
with open(sys.argv[1], "wb") as f:
    for _ in range(256):
        f.write(block)
PY
    run_case "one 2 GiB file" "$work/big" "$big_rounds"
fi
