#!/usr/bin/env bash
# Builds the file-reader fuzzers with clang and libFuzzer, ASan and UBSan.
# The layer libraries are built a second time, instrumented for coverage, in
# build-fuzz/lib; every tools/fuzz/*.cpp becomes build-fuzz/<name>.
#
#   bash tools/fuzz/build.sh            # all targets
#   bash tools/fuzz/build.sh fuzz_intro # one target
#   JOBS=3 bash tools/fuzz/build.sh     # parallel compile jobs (default 3)
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$top/build-fuzz}
jobs=${JOBS:-3}
cd "$top"

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$out/lib" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link $sanitize" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitize" >/dev/null
cmake --build "$out/lib" --target velmora_runtime -j "$jobs"

libs="$(pkg-config --libs sdl2 freetype2 fontconfig openal glew glu libtiff-4 libjpeg libpng \
  libavformat libavcodec libswscale libswresample libavutil) -lGL -lgif -lstb -lpthread -ldl"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$top"/tools/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
for name in "${targets[@]}"; do
  echo "fuzz: building $name"
  # shellcheck disable=SC2086
  # <name>.sources: further sources of the target, one path from the top a
  # line (the tests' support code, found under "support/").
  extra=()
  if [ -f "$top/tools/fuzz/$name.sources" ]; then
    while read -r src; do [ -n "$src" ] && extra+=("$top/$src"); done < "$top/tools/fuzz/$name.sources"
  fi
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer $sanitize -I "$top" -I "$top/tests" \
    "$top/tools/fuzz/$name.cpp" "${extra[@]}" -o "$out/$name" \
    "$out/lib/libvelmora_runtime.a" "$out/lib/libvelmora_foundation.a" \
    "$out/lib/libvelmora_platform.a" "$out/lib/resample/libvelmora_resample.a" $libs
done
