#!/usr/bin/env bash
# Sets up a Debian 12 machine for Pictrawl, builds it, and then either starts
# the program or runs the whole test suite.
#
#   tools/setup.sh run    install what is missing, build, start Pictrawl
#   tools/setup.sh test   install what is missing, build, run every test
#
# BUILD_DIR (default: build) and JOBS (default: all cores) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-}"
if [[ "$mode" != run && "$mode" != test ]]; then
    echo "usage: $0 run|test" >&2
    exit 2
fi

packages=(
    build-essential cmake ninja-build pkg-config
    libwxgtk3.2-dev libgtk-3-dev libglib2.0-dev libcurl4-openssl-dev libicu-dev libopencc-dev
    zlib1g-dev libminizip-dev libjpeg-dev libssl-dev
    libgtest-dev libgmock-dev libcpp-httplib-dev libsqlite3-dev
    libbenchmark-dev libgumbo-dev libxml2-dev curl wget wget2 nginx-light
    xvfb xauth fonts-wqy-zenhei xdg-utils libx11-dev libxtst-dev
    dbus-daemon dbus-bin at-spi2-core
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo=""
    if [[ "$(id -u)" -ne 0 ]]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="${BUILD_DIR:-build}"
jobs="${JOBS:-$(nproc)}"

if [[ "$mode" == run ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTRAWL_TESTS=OFF \
        -DPICTRAWL_BENCH=OFF
    cmake --build "$build" -j "$jobs" --target Pictrawl
    exec "./$build/Pictrawl"
fi

# 1. The normal build: every suite, the window suites as on a desktop (a
#    virtual X server, a session bus, the accessibility bridge active).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTRAWL_WERROR=ON
cmake --build "$build" -j "$jobs"
run_ctest() { tools/desktop_session.sh ctest --output-on-failure -j "$jobs" "$@"; }
run_ctest --test-dir "$build"

# 2. AddressSanitizer + UndefinedBehaviorSanitizer over every suite. GTK and
#    fontconfig keep caches for the life of the process, so leaks are checked
#    in the suites without windows only.
cmake -S . -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPICTRAWL_WERROR=ON \
    -DPICTRAWL_ASAN=ON -DPICTRAWL_BENCH=OFF
cmake --build "$build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 run_ctest --test-dir "$build-asan" -LE gui
ASAN_OPTIONS=detect_leaks=0 run_ctest --test-dir "$build-asan" -L gui

# 3. ThreadSanitizer over the threaded suites.
cmake -S . -B "$build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPICTRAWL_WERROR=ON \
    -DPICTRAWL_TSAN=ON -DPICTRAWL_BENCH=OFF
cmake --build "$build-tsan" -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 run_ctest --test-dir "$build-tsan" -L threads
