#!/usr/bin/env bash
# Runs one fuzzer built by build.sh: its seeds from tools/fuzz/corpus/<name>
# are copied into a working corpus under build-fuzz/, tools/fuzz/<name>.dict
# is its dictionary when there is one, and crash, timeout and leak inputs
# land in build-fuzz/artifacts/<name>/.
#
#   bash tools/fuzz/run.sh fuzz_intro            # 180 seconds
#   bash tools/fuzz/run.sh fuzz_intro 600 -jobs=2 # more time, extra flags
#   bash tools/fuzz/run.sh fuzz_intro 0 build-fuzz/artifacts/fuzz_intro/crash-...  # replay
#   FUZZ_LONG=1 bash tools/fuzz/run.sh fuzz_intro 600   # long inputs (see README)
#
# The readers answer a bad file with a message, and every message is also
# printed: the target's stderr is closed (-close_fd_mask=2) so that a run
# does not write gigabytes of them; libFuzzer's and the sanitizers' reports
# still appear. FUZZ_STDERR=1 keeps it open; a replay always keeps it.
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$top/build-fuzz}
name=$1
seconds=${2:-180}
shift $(( $# >= 2 ? 2 : 1 ))

# The libraries' process-lifetime allocations are not the readers' leaks.
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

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
lengths=(-max_len=4096)
[ "${FUZZ_LONG:-0}" = 1 ] && lengths=(-max_len=100000 -len_control=10)
quiet=(-close_fd_mask=2)
[ "${FUZZ_STDERR:-0}" = 1 ] && quiet=()
exec "$out/$name" "${dict[@]}" "${options[@]}" "${quiet[@]}" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  "${lengths[@]}" -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$corpus"
