#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one.
#   fuzz.sh [SECONDS]   default 600 per target (the long run done by hand)
# CI calls it with a short time: every target replays its saved inputs in
# fuzz/<name>/corpus/ and then explores for the rest of the time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}

targets=()
for dir in fuzz/*/; do
    [ -f "$dir/CMakeLists.txt" ] || continue
    targets+=("fuzz_$(basename "$dir")")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets"; exit 0; }

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVQ9_FUZZ=ON -DVQ9_TESTS=OFF -DVQ9_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]}"

for target in "${targets[@]}"; do
    name=${target#fuzz_}
    work=$(mktemp -d)
    # New inputs go to a scratch copy; the saved corpus only changes by hand.
    cp -r "fuzz/$name/corpus/." "$work/" 2>/dev/null || true
    bin=$(find build-fuzz -type f -name "$target" -perm -u+x | head -n 1)
    echo "fuzz: $target for ${seconds}s"
    "$bin" -max_total_time="$seconds" -print_final_stats=0 "$work" 2>"$work.log" || {
        tail -n 40 "$work.log"
        echo "fuzz: $target FAILED"
        exit 1
    }
    tail -n 1 "$work.log"
    rm -rf "$work" "$work.log"
done
echo "fuzz: all targets clean"
