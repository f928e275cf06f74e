#!/usr/bin/env bash
# A kit configured wrongly is refused at configure time with a message that
# says what is wrong and what to pass instead: the other architecture's
# toolchain (which kit this is, which toolchain file to use) and the host's
# own compiler (the kit builds Windows libraries; the toolchain file).
# Arguments: the source tree, the kit folders (<build>/QuorvexSystem/k4x).
set -uo pipefail
src=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
other() { [ "$1" = i686 ] && echo x86_64 || echo i686; }
# expect_refusal NAME LOG TEXT...: the configure failed, said each TEXT and
# built nothing.
expect_refusal() {
    local name=$1 log=$2
    shift 2
    local flat
    flat=$(tr -s ' \n' ' ' <"$log")
    for text in "$@"; do
        [[ "$flat" == *"$text"* ]] || { cat "$log"; fail "$name: the refusal does not say \"$text\""; }
    done
    [ ! -f "$work/$name/build.ninja" ] || fail "$name: configured despite the refusal"
}

cp -r "$src/samples/hello" "$work/hello"
checked=0
for kit in "$@"; do
    [ -f "$kit/cmake/K4xConfig.cmake" ] || { echo "no kit in $kit"; continue; }
    cmake_dir=$(cd "$kit/cmake" && pwd)
    case $(grep -o '"[^"]* kit)"' "$cmake_dir/K4xConfigVersion.cmake") in
    *x86_64*) arch=x86_64 ;;
    *i686*) arch=i686 ;;
    *) fail "$kit: the version file does not name its architecture" ;;
    esac
    wrong=$(other "$arch")
    # The other architecture's toolchain.
    name=toolchain-$wrong-$arch
    if cmake -G Ninja -S "$work/hello" -B "$work/$name" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-$wrong.cmake" \
             -DK4x_DIR="$cmake_dir" >"$work/$name.log" 2>&1; then
        fail "$name: a project of the other architecture took the $arch kit"
    fi
    expect_refusal "$name" "$work/$name.log" "is the $arch kit" "builds for $wrong" \
        "-DCMAKE_TOOLCHAIN_FILE=$cmake_dir/toolchain-$arch.cmake" "toolchain-$wrong.cmake"
    # No toolchain file: the host's compiler.
    name=host-$arch
    if cmake -G Ninja -S "$work/hello" -B "$work/$name" -DK4x_DIR="$cmake_dir" >"$work/$name.log" 2>&1; then
        fail "$name: a project built with the host's compiler took the $arch kit"
    fi
    expect_refusal "$name" "$work/$name.log" "-DCMAKE_TOOLCHAIN_FILE=$cmake_dir/toolchain-$arch.cmake"
    echo "$arch kit: wrong set-ups refused"
    checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || exit 77
