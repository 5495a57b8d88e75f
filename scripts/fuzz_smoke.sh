#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang into build-fuzz/ (or
# $QUORVANE_FUZZ_BUILD_DIR), replays every committed regression input, then
# fuzzes each target briefly from a scratch copy of its committed corpus
# ($QUORVANE_FUZZ_SECONDS seconds each, 12 by default). Any crash, sanitizer
# report or failed check fails the run, and the input that caused it is kept
# in the build folder's fuzz-artifacts/.
#
# Without clang and compiler-rt the run is skipped with a note, except under
# CI=true, where scripts/install-deps.sh must have installed them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${QUORVANE_FUZZ_SECONDS:-12}

clangxx=$(command -v clang++ || command -v clang++-14 || true)
runtime=$(ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | head -n 1 || true)
if [ -z "$clangxx" ] || [ -z "$runtime" ]; then
  if [ "${CI:-}" = "true" ]; then
    echo "fuzz smoke run: clang++ or libFuzzer (libclang-rt-14-dev) missing" >&2
    exit 1
  fi
  echo "fuzz smoke run skipped: needs clang and libclang-rt-14-dev (scripts/install-deps.sh)"
  exit 0
fi

targets=(fuzz_vob_rewrite fuzz_ifo_patch fuzz_ifo_check fuzz_subpic_fix fuzz_profile fuzz_frame_choices
         fuzz_verify fuzz_dvd_image)
# Largest input each target takes (see tests/fuzz/README.md).
declare -A max_len=([fuzz_vob_rewrite]=100000 [fuzz_ifo_patch]=40000 [fuzz_ifo_check]=40000
                    [fuzz_subpic_fix]=16000 [fuzz_profile]=4096 [fuzz_frame_choices]=4096
                    [fuzz_verify]=120000 [fuzz_dvd_image]=40000)

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER="$clangxx" -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for t in "${targets[@]}"; do
  bin=$build/tests/fuzz/$t
  regressions=()
  for f in "$top/tests/fuzz/regressions/$t"/*; do [ -f "$f" ] && regressions+=("$f"); done
  if [ ${#regressions[@]} -gt 0 ]; then
    if ! "$bin" -artifact_prefix="$artifacts/$t-" "${regressions[@]}" >"$scratch/$t.replay" 2>&1; then
      cat "$scratch/$t.replay" >&2
      echo "$t: a committed regression input fails again" >&2
      status=1
      continue
    fi
  fi
  mkdir -p "$scratch/$t"
  cp "$top/tests/fuzz/corpus/$t"/* "$scratch/$t/"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$artifacts/$t-" \
       "$scratch/$t" >"$scratch/$t.log" 2>&1; then
    tail -n 60 "$scratch/$t.log" >&2
    echo "$t: fuzzing found a fault; the input is in $artifacts" >&2
    status=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t.log")
  cov=$(grep -o 'cov: [0-9]*' "$scratch/$t.log" | tail -n 1)
  echo "$t: ${#regressions[@]} regression inputs replayed, $runs executions in ${seconds}s, $cov"
done
[ "$status" -eq 0 ] && echo "fuzz smoke run: ${#targets[@]} passed, 0 failed"
exit "$status"
