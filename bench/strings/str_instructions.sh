#!/bin/bash
# Machine instructions (valgrind --tool=callgrind) of each program of bench/strings on the
# release worker (the worker process alone, through build/release/bin/orvik_run) and on CPython
# 3.11 (/usr/bin/python3), each less the count of an empty program. Run after
# `scripts/build release`:   bench/strings/str_instructions.sh [PROGRAM.py ...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo pass > "$work/empty.py"

orvik() {
    rm -f "$work"/orvik.*
    valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/orvik.%p" \
        "$root/build/release/bin/orvik_run" "$1" > /dev/null 2> "$work/log"
    for f in "$work"/orvik.*; do
        if grep -q nax-orvik-worker "$f"; then awk '/^(summary|totals):/ {print $2; exit}' "$f"; fi
    done
}
cpython() {
    valgrind --tool=callgrind --callgrind-out-file="$work/cpython.out" /usr/bin/python3 "$1" > /dev/null 2> "$work/log"
    awk '/^(summary|totals):/ {print $2; exit}' "$work/cpython.out"
}

base_orvik=$(orvik "$work/empty.py")
base_cpython=$(cpython "$work/empty.py")
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$here/str_traffic.py" "$here/str_search.py" "$here/percent_traffic.py")
for p in "${programs[@]}"; do
    o=$(( $(orvik "$p") - base_orvik ))
    c=$(( $(cpython "$p") - base_cpython ))
    printf '%-22s orvik %6d M   CPython %6d M   %s\n' "$(basename "$p")" $((o / 1000000)) $((c / 1000000)) \
        "$(awk -v o="$o" -v c="$c" 'BEGIN { printf (o <= c ? "%.2fx fewer" : "%.2fx more"), (o <= c ? c / o : o / c) }')"
done
