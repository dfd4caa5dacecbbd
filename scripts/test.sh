#!/usr/bin/env bash
# Sets everything up and runs every test: once in the normal build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run). Each ctest
# also runs the engine tests under every kernel set (VORN_KERNELS=plain, sse2, avx2). The
# optimised build of the two programs, as a plain CMake build makes them, must link too.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

bash scripts/setup.sh release
bash scripts/setup.sh dev
ctest --test-dir build --output-on-failure --parallel "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/setup.sh sanitize
ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs"
