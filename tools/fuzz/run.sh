#!/usr/bin/env bash
# Runs one fuzzer built by build.sh: its seeds from tools/fuzz/corpus/<name>
# are copied into a working corpus under build-fuzz/, tools/fuzz/<name>.dict
# is its dictionary when there is one, and crash, timeout and leak inputs
# land in build-fuzz/artifacts/<name>/.
#
#   bash tools/fuzz/run.sh fuzz_intro            # 180 seconds
#   bash tools/fuzz/run.sh fuzz_intro 600 -jobs=2 # more time, extra flags
#   bash tools/fuzz/run.sh fuzz_intro 0 build-fuzz/artifacts/fuzz_intro/crash-...  # replay
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$top/build-fuzz}
name=$1
seconds=${2:-180}
shift $(( $# >= 2 ? 2 : 1 ))

if [ "$seconds" = 0 ]; then
  exec "$out/$name" -timeout=5 "$@"
fi
corpus=$out/corpus/$name
artifacts=$out/artifacts/$name
mkdir -p "$corpus" "$artifacts"
[ -d "$top/tools/fuzz/corpus/$name" ] && cp -n "$top/tools/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
dict=()
[ -f "$top/tools/fuzz/$name.dict" ] && dict=(-dict="$top/tools/fuzz/$name.dict")
# Extra flags of a target, one line.
options=()
[ -f "$top/tools/fuzz/$name.options" ] && read -r -a options < "$top/tools/fuzz/$name.options"
exec "$out/$name" "${dict[@]}" "${options[@]}" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$corpus"
