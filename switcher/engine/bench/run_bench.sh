#!/usr/bin/env bash
# Measures lantrix-cli on a generated mod tree of about 2,000 files and 1 GiB against the plain tools:
#   pack       vs  tar cf of the same tree
#   install    vs  cp -r of the mod's data into a game folder
#   uninstall  vs  rm -r of the installed files + restoring the game's originals
# and prints the ratios and the peak memory (maximum resident set) of each lantrix-cli run.
# A second case puts about 3,000 small files in one folder (as data/ui/units of a real mod does), every tenth
# replacing a game file whose name differs in case, and times install and uninstall against cp -r and
# rm -r + restore: the installer must stay linear in the number of files of one folder.
# Usage: switcher/engine/bench/run_bench.sh [BUILD_DIR]   (default build/release; build it with the release preset)
# LANTRIX_BENCH_FILES, LANTRIX_BENCH_MIB and LANTRIX_BENCH_REPS size the first case, LANTRIX_BENCH_FLAT_FILES the
# second; LANTRIX_BENCH_CASES ("tree flat" by default) picks the cases to run.
set -euo pipefail

build=${1:-build/release}
cli=$(realpath "$build/switcher/cli/lantrix-cli")
files=${LANTRIX_BENCH_FILES:-2000}
mib=${LANTRIX_BENCH_MIB:-1024}
reps=${LANTRIX_BENCH_REPS:-3}
flat_files=${LANTRIX_BENCH_FLAT_FILES:-3000}
cases=${LANTRIX_BENCH_CASES:-tree flat}

work=$(mktemp -d "${TMPDIR:-/tmp}/lantrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command, prints "seconds maxrss_kib" (wall clock, peak resident set of the command).
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
        cat "$work/stderr.txt" >&2
        exit 1
    }
    cat "$work/time.txt"
}

best() { sort -n | head -1; }

pack_t=() tar_t=() inst_t=() cp_t=() un_t=() rm_t=() peak=0
track() { [ "$1" -gt "$peak" ] && peak=$1; return 0; }

ratio() { python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f'{a:.2f} s vs {b:.2f} s = {a / max(b, 0.01):.2f}x')" "$1" "$2"; }

if [[ " $cases " == *" tree "* ]]; then
python3 - "$work" "$files" "$mib" <<'PY'
import os, random, sys
work, files, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(7)
total = mib << 20
# Sizes spread from a few bytes to a few MiB, scaled to the total.
weights = [random.expovariate(1.0) for _ in range(files)]
scale = total / sum(weights)
block = os.urandom(8 << 20)
for i, w in enumerate(weights):
    size = max(1, int(w * scale))
    folder = os.path.join(work, "mod", "data", f"folder{i % 40:02d}", f"sub{i % 7}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"file{i:04d}.bin"), "wb") as f:
        left, off = size, (i * 4099) % len(block)
        while left:
            n = min(left, len(block) - off)
            f.write(block[off:off + n]); left -= n; off = 0
    # Every tenth file replaces a game file, which gets a backup.
    if i % 10 == 0:
        game = os.path.join(work, "game", "data", f"folder{i % 40:02d}", f"sub{i % 7}")
        os.makedirs(game, exist_ok=True)
        with open(os.path.join(game, f"file{i:04d}.bin"), "wb") as f:
            f.write(b"original game file\r\n" * 200)
PY
cp -a "$work/game" "$work/game-original"

# Warm the page cache so every tool reads the tree from memory.
tar cf /dev/null -C "$work/mod" data

for ((r = 0; r < reps; r++)); do
    read -r t m < <(measure tar cf "$work/bench.tar" -C "$work/mod" data); tar_t+=("$t")
    rm -f "$work/bench.tar"
    read -r t m < <(measure "$cli" pack "$work/mod/data" "$work/game/bench.rmd" --name Bench --version 1.0); pack_t+=("$t"); track "$m"; pack_m=$m

    rm -rf "$work/copy" && cp -a "$work/game-original" "$work/copy"
    sync
    read -r t m < <(measure cp -r "$work/mod/data/." "$work/copy/data/"); cp_t+=("$t")
    # As before the uninstall below: the installed files are on disk, not only in the page cache.
    sync
    read -r t m < <(measure bash -c "rm -r '$work/copy/data' && cp -r '$work/game-original/data' '$work/copy/data'"); rm_t+=("$t")

    sync
    read -r t m < <(measure "$cli" install bench.rmd --game "$work/game"); inst_t+=("$t"); track "$m"; inst_m=$m
    sync
    read -r t m < <(measure "$cli" uninstall bench.rmd --game "$work/game"); un_t+=("$t"); track "$m"; un_m=$m
    # The game folder is back as it was (the folders made at install stay, as the switcher always left them).
    if ! diff -r "$work/game/data" "$work/game-original/data" >/dev/null 2>&1; then
        if [ -n "$(cd "$work/game" && find data -type f | sort | comm -3 - <(cd "$work/game-original" && find data -type f | sort))" ]; then
            echo "uninstall did not restore the game folder" >&2
            exit 1
        fi
    fi
    rm -f "$work/game/bench.rmd" "$work/game/switcher.ini"
done

size=$(du -sm "$work/mod/data" | cut -f1)
count=$(find "$work/mod/data" -type f | wc -l)
echo "mod tree: $count files, $size MiB; best of $reps runs"
echo "pack      vs tar cf:        $(ratio "$(printf '%s\n' "${pack_t[@]}" | best)" "$(printf '%s\n' "${tar_t[@]}" | best)")"
echo "install   vs cp -r:         $(ratio "$(printf '%s\n' "${inst_t[@]}" | best)" "$(printf '%s\n' "${cp_t[@]}" | best)")"
echo "uninstall vs rm -r+restore: $(ratio "$(printf '%s\n' "${un_t[@]}" | best)" "$(printf '%s\n' "${rm_t[@]}" | best)")"
echo "peak memory (max RSS): pack $((pack_m / 1024)) MiB, install $((inst_m / 1024)) MiB, uninstall $((un_m / 1024)) MiB"
fi

if [[ " $cases " == *" flat "* ]]; then
flat="$work/flat"
mkdir -p "$flat"
python3 - "$flat" "$flat_files" <<'PY'
import os, sys
work, files = sys.argv[1], int(sys.argv[2])
mod = os.path.join(work, "mod", "data", "ui", "units")
game = os.path.join(work, "game", "Data", "UI", "Units")
os.makedirs(mod)
os.makedirs(game)
for i in range(files):
    name = f"#roman_unit_{i:05d}.tga"
    with open(os.path.join(mod, name), "wb") as f:
        f.write(bytes([i % 251]) * (1024 + i % 3072))
    # Every tenth file replaces a game file spelt in other case, which gets a backup.
    if i % 10 == 0:
        with open(os.path.join(game, name.upper()), "wb") as f:
            f.write(b"original game file\r\n" * 50)
PY
cp -a "$flat/game" "$flat/game-original"
flat_inst=() flat_cp=() flat_un=() flat_rm=() flat_peak=0
"$cli" pack "$flat/mod/data" "$flat/game/flat.rmd" --name Flat --version 1.0 2>/dev/null
for ((r = 0; r < reps; r++)); do
    rm -rf "$flat/copy" && cp -a "$flat/game-original" "$flat/copy"
    sync
    read -r t m < <(measure cp -r "$flat/mod/data/ui/units/." "$flat/copy/Data/UI/Units/"); flat_cp+=("$t")
    sync
    read -r t m < <(measure bash -c "rm -r '$flat/copy/Data' && cp -r '$flat/game-original/Data' '$flat/copy/Data'"); flat_rm+=("$t")

    sync
    read -r t m < <(measure "$cli" install flat.rmd --game "$flat/game"); flat_inst+=("$t"); { [ "$m" -le "$flat_peak" ] || flat_peak=$m; }
    if [ "$(ls "$flat/game/Data/UI/Units" | wc -l)" -ne $((flat_files + (flat_files + 9) / 10)) ] || [ -e "$flat/game/data" ]; then
        echo "install did not put the files into the game's own folder" >&2
        exit 1
    fi
    sync
    read -r t m < <(measure "$cli" uninstall flat.rmd --game "$flat/game"); flat_un+=("$t"); { [ "$m" -le "$flat_peak" ] || flat_peak=$m; }
    if ! diff -r "$flat/game/Data" "$flat/game-original/Data" >/dev/null; then
        echo "uninstall did not restore the game folder" >&2
        exit 1
    fi
    rm -f "$flat/game/switcher.ini"
done
echo "one folder: $flat_files files; best of $reps runs"
echo "install   vs cp -r:         $(ratio "$(printf '%s\n' "${flat_inst[@]}" | best)" "$(printf '%s\n' "${flat_cp[@]}" | best)")"
echo "uninstall vs rm -r+restore: $(ratio "$(printf '%s\n' "${flat_un[@]}" | best)" "$(printf '%s\n' "${flat_rm[@]}" | best)")"
echo "peak memory (max RSS): $((flat_peak / 1024)) MiB"
fi
