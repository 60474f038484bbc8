#!/usr/bin/env bash
# Checks that every C and C++ source of the project is laid out as .clang-format says; prints
# the places that are not and fails. To lay a file out: clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
