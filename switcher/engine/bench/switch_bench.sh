#!/usr/bin/env bash
# Profile switch figures: `lantrix-cli profile switch` between two real-sized sets against doing the same by
# hand with lantrix-cli uninstall and install, in turn, on one game folder made in /tmp:
#   game   3,000 files of 1-64 KiB
#   base   2,000 files of 1-64 KiB, every tenth replacing a game file
#   sub    50 files, 40 of them replacing the base's files (one in four spelt in another case), 10 new
#   other  2,000 files of 1-64 KiB, every tenth replacing a game file, every fifth on a path of the base
# Set "two" is base + sub on top, set "one" is other. A round switches two -> one and one -> two with the
# profile, then does the same by hand (uninstall sub, uninstall base, install other; uninstall other, install
# base, install sub --on-top). `sync` runs before each timed step. Prints the medians of each direction and
# the ratio profile / by hand (the median of each round's ratio, with the lowest and highest); then removes
# everything it made.
# Usage: switcher/engine/bench/switch_bench.sh [BUILD_DIR]   (default build/release)
# LANTRIX_SWITCH_ROUNDS (5) picks the rounds.
set -euo pipefail

build=${1:-build/release}
cli=$(realpath "$build/switcher/cli/lantrix-cli")
rounds=${LANTRIX_SWITCH_ROUNDS:-5}
time_tool=/usr/bin/time
[ -x "$time_tool" ] || { echo "switch_bench: GNU time (/usr/bin/time) is needed" >&2; exit 1; }

work=$(mktemp -d /tmp/lantrix-switch-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
bench_name=switch_bench
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

python3 - "$work" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(24)
def put(path, size, tag):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(tag + rnd.randbytes(size))
game = os.path.join(root, "game")
put(os.path.join(game, "RomeTW.exe"), 10, b"MZ")
folders = ["data/world/maps/base", "data/text", "data/ui/units", "data/sounds", "data/models", "data/anims"]
gamefiles = ["%s/g%04d.txt" % (folders[i % len(folders)], i) for i in range(3000)]
for p in gamefiles:
    put(os.path.join(game, p), rnd.randint(1024, 65536), b"GAME ")
def mod(name, n, offset):
    files = []
    for i in range(n):
        if i % 10 == 0:
            p = gamefiles[(i + offset) % len(gamefiles)]
        else:
            p = "data/%s/%s/f%04d.txt" % (name, folders[i % len(folders)][5:], i)
        files.append(p)
        put(os.path.join(root, name, p), rnd.randint(1024, 65536), name.encode() + b" ")
    return files
base = mod("base", 2000, 0)
for i in range(40):
    p = base[i * 50 + 1]
    if i % 4 == 0:
        p = p.upper().replace("DATA/", "data/", 1)
    put(os.path.join(root, "sub", p), rnd.randint(1024, 65536), b"sub ")
for i in range(10):
    put(os.path.join(root, "sub", "data/sub/new%02d.txt" % i), 2048, b"sub ")
other = mod("other", 2000, 7)
for i in range(0, 2000, 5):
    if i % 10 != 0:
        put(os.path.join(root, "other", base[i]), rnd.randint(1024, 65536), b"other ")
PY
for m in base sub other; do
    "$cli" pack "$work/$m/data" "$work/game/$m.rmd" --name "$m" --version 1.0 >/dev/null 2>&1
done
g=$work/game
"$cli" install other.rmd --game "$g" >/dev/null 2>&1
"$cli" profile save one --game "$g" >/dev/null
"$cli" uninstall --all --game "$g" >/dev/null
"$cli" install base.rmd --game "$g" >/dev/null 2>&1
"$cli" install sub.rmd --on-top --game "$g" >/dev/null 2>&1
"$cli" profile save two --game "$g" >/dev/null

by_hand_to_one() {
    "$cli" uninstall sub.rmd --game "$g" && "$cli" uninstall base.rmd --game "$g" &&
        "$cli" install other.rmd --game "$g"
}
by_hand_to_two() {
    "$cli" uninstall other.rmd --game "$g" && "$cli" install base.rmd --game "$g" &&
        "$cli" install sub.rmd --on-top --game "$g"
}
export -f by_hand_to_one by_hand_to_two
export cli g

p1=() p2=() h1=() h2=() ratio=() peak=0 t=0 m=0
for ((r = 0; r < rounds; r++)); do
    read -r t m < <(measure "$cli" profile switch one --game "$g"); p1+=("$t"); [ "$m" -gt "$peak" ] && peak=$m
    read -r t m < <(measure "$cli" profile switch two --game "$g"); p2+=("$t")
    read -r t m < <(measure bash -c by_hand_to_one); h1+=("$t")
    read -r t m < <(measure bash -c by_hand_to_two); h2+=("$t")
    ratio+=("$(awk -v a="${p1[r]}" -v b="${p2[r]}" -v c="${h1[r]}" -v d="${h2[r]}" 'BEGIN { printf "%.4f", (a + b) / (c + d) }')")
done
med() { printf '%s\n' "$@" | median; }
echo "switch_bench: 2,000-file base + 50-file submod <-> 2,000-file mod, $rounds rounds (medians)"
printf '  profile switch  two -> one %.3f s   one -> two %.3f s   (peak memory %d KiB)\n' "$(med "${p1[@]}")" "$(med "${p2[@]}")" "$peak"
printf '  by hand         two -> one %.3f s   one -> two %.3f s   (3 lantrix-cli commands each way)\n' "$(med "${h1[@]}")" "$(med "${h2[@]}")"
lo=$(printf '%s\n' "${ratio[@]}" | sort -n | head -1)
hi=$(printf '%s\n' "${ratio[@]}" | sort -n | tail -1)
printf '  ratio profile / by hand: %.2f (lowest %.2f, highest %.2f)\n' "$(med "${ratio[@]}")" "$lo" "$hi"
