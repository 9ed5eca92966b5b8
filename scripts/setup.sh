#!/usr/bin/env bash
# Sets up, builds and starts Devoruvuz, or builds it and runs every test.
#   scripts/setup.sh run    install what is missing, build, start the program
#   scripts/setup.sh test   install what is missing, build (also without the tests), run the
#                           tests (also under the sanitizers), the fuzz targets and a start of
#                           the real program
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
jobs=$(nproc 2>/dev/null || echo 4)

build_packages=(cmake ninja-build g++ pkg-config qtbase5-dev libqt5serialport5-dev
    libqwt-qt5-dev libqt5svg5-dev libqt-color-widgets-dev libbenchmark-dev)
test_packages=(clang clang-format libclang-rt-14-dev xvfb xauth xdotool imagemagick)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

configure_and_build() { # build-dir, cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
}

run_tests() { # build-dir
    ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

check_format() {
    if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "Not a git checkout: formatting not checked."
        return 0
    fi
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

run_fuzzers() {
    local seconds=${FUZZ_SECONDS:-30}
    local dir=build-fuzz
    configure_and_build "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDEVORUVUZ_FUZZ=ON -DDEVORUVUZ_WERROR=ON
    shopt -s nullglob
    local targets=("$dir"/fuzz/fuzz_*)
    local pids=()
    for target in "${targets[@]}"; do
        [ -f "$target" ] && [ -x "$target" ] || continue
        local name
        name=$(basename "$target")
        local corpus=".fuzz-corpus/$name"
        mkdir -p "$corpus" "fuzz/regressions/$name"
        # Replay the inputs that once failed, then explore for a bounded time.
        QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
            -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/$name-" "$corpus" "fuzz/regressions/$name" \
            >"$dir/$name.log" 2>&1 &
        pids+=("$!:$name")
    done
    local failed=0
    [ ${#pids[@]} -gt 0 ] || return 0
    for entry in "${pids[@]}"; do
        if ! wait "${entry%%:*}"; then
            echo "Fuzz target ${entry#*:} failed:"
            tail -n 60 "$dir/${entry#*:}.log"
            failed=1
        fi
    done
    return $failed
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}"
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    exec build/app/devoruvuz
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
    export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

    check_format
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEVORUVUZ_WERROR=ON
    run_tests build
    # Without the tests the program and the benchmarks still build (unoptimised: only a check).
    configure_and_build build-notests -DCMAKE_BUILD_TYPE=Debug -DDEVORUVUZ_TESTS=OFF \
        -DDEVORUVUZ_WERROR=ON
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DDEVORUVUZ_SANITIZE=ON \
        -DDEVORUVUZ_WERROR=ON
    run_tests build-asan
    run_fuzzers
    if [ -x scripts/smoke.sh ]; then
        scripts/smoke.sh build/app/devoruvuz
    fi
    echo "All tests passed."
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
