#!/usr/bin/env bash
# Builds every libFuzzer target with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on) into build-fuzz/ and runs each for FUZZ_SECONDS seconds (default 30), starting from
# its committed corpus under tests/fuzz/corpus. Fails on the first target that finds
# something; the input that did it is kept under build-fuzz/findings/. Inputs the fuzzer
# adds to a corpus go to a scratch copy, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_dependencies.sh

seconds=${FUZZ_SECONDS:-30}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "FUZZ_SECONDS must be a whole number of seconds, at least 1" >&2
  exit 2
fi

# libFuzzer's runtime ships in the compiler-rt package, which clang only recommends.
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi

build_dir=build-fuzz
targets=()
for source in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("$name")
done

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM_FUZZ=ON -DQM_SANITIZE=ON -DQM_TESTS=OFF -DQM_BENCH=OFF \
  -DQM_OUTPUT_DIR="$PWD/$build_dir/root" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"

# The committed corpus of a target, where it has one: fuzz_NAME or fuzz_NAME_reader
# reads corpus/NAME.
corpus_of() {
  local name=${1#fuzz_}
  for candidate in "$name" "${name%_reader}"; do
    if [[ -d tests/fuzz/corpus/$candidate ]]; then
      echo "tests/fuzz/corpus/$candidate"
      return
    fi
  done
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings="$PWD/$build_dir/findings"
mkdir -p "$findings"

failed=()
for name in "${targets[@]}"; do
  mkdir -p "$scratch/$name"
  corpus=()
  committed=$(corpus_of "$name")
  # The first directory receives new inputs: the scratch one. The committed one is only read.
  corpus+=("$scratch/$name")
  [[ -n "$committed" ]] && corpus+=("$committed")
  echo "== $name: ${seconds} s${committed:+ from $committed}"
  if ! "$build_dir/tests/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/$name-" "${corpus[@]}" >"$scratch/$name.log" 2>&1; then
    tail -n 60 "$scratch/$name.log"
    echo "== $name: FOUND A FAULT (input kept under $findings)"
    failed+=("$name")
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$scratch/$name.log" | sed "s/^/   /" || true
  fi
done

if ((${#failed[@]})); then
  echo "Fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "Fuzzing: ${#targets[@]} targets, ${seconds} s each, no finding"
