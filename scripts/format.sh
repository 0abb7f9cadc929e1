#!/usr/bin/env bash
# Formats the tree's C++ with the root .clang-format. With --check, changes nothing and exits
# non-zero listing the files that differ. Files may be given; by default every tracked C++ file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
    echo "format.sh: $format is not installed (scripts/install-deps.sh installs it)" >&2
    exit 2
fi
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.cc')
fi
if [ "$check" = 0 ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 "$format" -i --style=file
    exit 0
fi
differ=0
for file in "${files[@]}"; do
    if ! "$format" --style=file "$file" | cmp -s - "$file"; then
        echo "$file"
        differ=1
    fi
done
exit "$differ"
