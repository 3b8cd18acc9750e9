# Timing helpers sourced by pack_bench.sh and install_bench.sh. The caller sets `bench_name` (for messages),
# `time_tool` (GNU time) and `work` (its scratch folder).

# Runs a command after `sync`; prints "seconds maxrss_kib" (the wall clock to the microsecond, as GNU time's
# own %e has only hundredths); its stderr is kept in $work/stderr.txt.
measure() {
    sync
    local start=$EPOCHREALTIME
    "$time_tool" -f "%M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
        echo "$bench_name: failed: $*" >&2
        cat "$work/stderr.txt" >&2
        exit 1
    }
    local end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $(cat "$work/time.txt")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
