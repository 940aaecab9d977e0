#!/usr/bin/env bash
# Formats the C++ files changed since the tree was last formatted as a whole
# (the commit named in .clang-format-base), or checks them with --check.
# --all takes every C++ file of the tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=fix
all=0
for arg in "$@"; do
    case $arg in
        --check) mode=check ;;
        --all) all=1 ;;
        *) echo "usage: scripts/format.sh [--check] [--all]" >&2; exit 2 ;;
    esac
done
pattern='\.(cpp|h)$'
if [ "$all" -eq 1 ] || [ ! -f .clang-format-base ]; then
    mapfile -t files < <(git ls-files | grep -E "$pattern")
else
    base=$(cat .clang-format-base)
    if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
        echo "format: $base from .clang-format-base is not in this clone; checking every file"
        mapfile -t files < <(git ls-files | grep -E "$pattern")
    else
        mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- | grep -E "$pattern" || true)
    fi
fi
if [ "${#files[@]}" -eq 0 ]; then
    echo "format: no C++ file changed"
    exit 0
fi
if [ "$mode" = check ]; then
    clang-format --dry-run --Werror "${files[@]}"
    echo "format: ${#files[@]} files as .clang-format has them"
else
    clang-format -i "${files[@]}"
fi
