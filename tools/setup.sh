#!/usr/bin/env bash
# Installs what is missing, builds, and then either runs the demo world
# (`run`, the default) or builds with the sanitizers and runs every test (`test`),
# or builds the threaded code's tests with ThreadSanitizer and runs them (`tsan`).
set -euo pipefail

mode=${1:-run}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

packages=(
  g++ cmake make git pkg-config
  libsdl2-dev libgl-dev libgl1-mesa-dri libglu1-mesa-dev libglew-dev libopenal-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2
  libstb-dev libtiff-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev libgif-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth ccache clang binutils xdg-utils
  zenity   # the player's and the screensaver's file chooser
  locales  # a decimal-comma locale for the locale test (built with localedef)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=${JOBS:-$(nproc)}

case "$mode" in
  run)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j "$jobs"
    # The registry store of this build: the install folder (with its Shaders
    # folder) is build/, the data root demo/.
    export VELMORA_HKLM=${VELMORA_HKLM:-$top/build/demo-system.ini}
    if [ ! -f "$VELMORA_HKLM" ] || ! grep -qxF "Path=$top/build" "$VELMORA_HKLM" || ! grep -qxF "Path=$top/demo" "$VELMORA_HKLM"; then
      printf '[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=%s\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=%s\n' \
        "$top/build" "$top/demo" > "$VELMORA_HKLM"
    fi
    export VELMORA_HKCU=${VELMORA_HKCU:-$top/build/demo-user.ini}
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec "$top/build/velmora"
    fi
    # No screen here: play the demo's tour (demo/tour.txt) on a virtual one,
    # keep a picture at each point it marks (build/demo-1.png, ...) and the
    # last frame (build/demo.png).
    export VELMORA_SCREENSHOT=${VELMORA_SCREENSHOT:-$top/build/demo.png}
    export VELMORA_FIXED_DT=${VELMORA_FIXED_DT:-0.0333333}
    export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
    frames=()
    [ -n "${VELMORA_MAX_FRAMES:-}" ] && frames=(--frames "$VELMORA_MAX_FRAMES")
    echo "setup: no display; playing demo/tour.txt under Xvfb, pictures in build/demo-*.png, last frame in $VELMORA_SCREENSHOT"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$top/build/demo_tour" "$top/demo/tour.txt" "$top/build" "${frames[@]}"
    ;;
  test)
    # Line tables are all the sanitizers' reports need: full debug information
    # would cost a quarter of the build on a small machine.
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_TESTS=ON \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
    cmake --build build-test -j "$jobs"
    # Tests that draw need a screen: they all run on one virtual screen.
    exec xvfb-run -a -s "-screen 0 1280x1024x24" \
      ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600
    ;;
  tsan)
    # The sound and video threads under ThreadSanitizer: its own build tree,
    # not part of the test command (it is slow and needs its own build).
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TSAN=ON -DVELMORA_TESTS=ON >/dev/null
    programs=()
    for dir in sound video; do
      [ -d "tests/$dir" ] && programs+=("test_$dir")
    done
    cmake --build build-tsan -j "$jobs" --target "${programs[@]}"
    status=0
    for p in "${programs[@]}"; do
      echo "setup: $p under ThreadSanitizer"
      # Without address-space randomisation: some kernels map memory where
      # ThreadSanitizer's shadow lives.
      ALSOFT_DRIVERS=null TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/tests/tsan.supp ${TSAN_OPTIONS:-}" \
        xvfb-run -a -s "-screen 0 1280x1024x24" setarch "$(uname -m)" -R "build-tsan/tests/$p" || status=1
    done
    exit $status
    ;;
  *)
    echo "usage: tools/setup.sh [run|test|tsan]" >&2
    exit 2
    ;;
esac
