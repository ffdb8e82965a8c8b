#!/usr/bin/env bash
# Runs clang-tidy, with the checks of the root .clang-tidy, over every .cpp under src/ in parallel;
# fails on any finding. Usage: tools/lint.sh [BUILD_DIR] [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=${2:-$(nproc)}
command -v clang-tidy >/dev/null || { echo "lint needs clang-tidy: apt-get install clang-tidy" >&2; exit 1; }
# Configure again so that a file added since the last build is in the compile database too.
cmake -S "$root" -B "$build" >/dev/null
# Some sources include headers the build generates (the art's version, ...): on a fresh clone they
# exist only once the build has made them, so the two programs that hold every source are built first.
echo "lint: building velk and velk-server first, for the headers the build generates"
cmake --build "$build" -j "$jobs" --target velk velk-server >"$build/lint-build.log" 2>&1 || {
    tail -n 30 "$build/lint-build.log" >&2
    echo "lint: the build failed (its log: $build/lint-build.log)" >&2
    exit 1
}
# Clang cannot read GCC's precompiled headers: lint from a copy of the database without them.
db="$build/lint"
mkdir -p "$db"
sed -E 's| -include [^ ]*cmake_pch\.hxx||; s| -Winvalid-pch||' "$build/compile_commands.json" >"$db/compile_commands.json"
# Each file's report is kept apart and shown only when it has findings, so that parallel runs do not
# interleave (and clang-tidy's count of the findings it dropped in library headers stays out).
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
find "$root/src" -name '*.cpp' -print0 | sort -z |
    xargs -0 -P "$jobs" -I{} sh -c \
        'r="$3/$(echo "$2" | tr / _).txt"; clang-tidy -p "$1" --quiet "$2" >"$r" 2>&1 && rm "$r"' \
        lint "$db" {} "$reports" || true
if [ -n "$(ls -A "$reports")" ]; then
    cat "$reports"/*
    echo "lint: findings in $(ls "$reports" | wc -l) file(s)" >&2
    exit 1
fi
echo "lint: no findings"
