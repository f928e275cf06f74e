#!/usr/bin/env bash
# The installed kit of each architecture builds an application outside the
# tree: a copy of samples/hello configured with find_package(K4x) and the
# kit's toolchain file gives a .k86 of that architecture (the kit's own
# build step checks the machine type and the exports). A kit refuses a
# project of the other architecture.
# Arguments: the source tree, the build folders (x86_64, i686).
set -uo pipefail
src=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
other() { [ "$1" = i686 ] && echo x86_64 || echo i686; }

for build in "$@"; do
    arch=$(basename "$build")
    [ -f "$build/CMakeCache.txt" ] || { echo "no $arch build in $build"; exit 77; }
    kit=$work/kit-$arch
    cmake --install "$build" --prefix "$kit" >"$work/install-$arch.log" 2>&1 ||
        { cat "$work/install-$arch.log"; fail "$arch: cmake --install failed"; }
    [ -f "$kit/QuorvexSystem.exe" ] && [ -f "$kit/k4x/h/k4x.h" ] && [ -f "$kit/k4x/lib/libk4xapp.a" ] ||
        fail "$arch: the installed folder lacks the simulator or the kit"
    cp -r "$src/samples/hello" "$work/hello-$arch"
    log=$work/hello-$arch.log
    cmake -G Ninja -S "$work/hello-$arch" -B "$work/hello-$arch/build" \
          -DCMAKE_TOOLCHAIN_FILE="$kit/k4x/cmake/toolchain-$arch.cmake" -DK4x_DIR="$kit/k4x/cmake" \
          >"$log" 2>&1 && cmake --build "$work/hello-$arch/build" >>"$log" 2>&1 ||
        { cat "$log"; fail "$arch: hello does not build with the installed kit"; }
    [ -f "$work/hello-$arch/build/hello.k86" ] || fail "$arch: no hello.k86"
    # The other architecture's compiler against this kit: refused.
    mkdir -p "$work/wrong-$arch"
    if cmake -G Ninja -S "$work/hello-$arch" -B "$work/wrong-$arch" \
             -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-$(other "$arch").cmake" -DK4x_DIR="$kit/k4x/cmake" \
             >"$work/wrong-$arch.log" 2>&1; then
        fail "$arch: a project of the other architecture took this kit"
    fi
    echo "$arch: hello built with the installed kit"
done
