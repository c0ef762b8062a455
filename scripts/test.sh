#!/usr/bin/env bash
# Sets up the machine if needed, builds everything and runs every test: the release build's
# test suite, the C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer with a
# minute of fuzzing per target, and the concurrency stress test under ThreadSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FUZZ_SECONDS=${TOVREL_FUZZ_SECONDS:-60}
sanitizer_suppressions="$TOVREL_ROOT/tests/sanitizers"

juce_dir=$("$TOVREL_ROOT/scripts/setup.sh")
[ -f "$juce_dir/CMakeLists.txt" ] || { echo "test: setup.sh printed no JUCE tree: '$juce_dir'" >&2; exit 1; }

echo "== release build and tests"
configure release "$TOVREL_BUILD_DIR"
with_display cmake --build "$TOVREL_BUILD_DIR"
(cd "$TOVREL_BUILD_DIR" && with_display ctest --output-on-failure --no-tests=error --timeout 900)

echo "== Debian package"
deb=$("$TOVREL_ROOT/scripts/package.sh")
"$TOVREL_ROOT/tests/scripts/package-contents.sh" "$deb" "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TOVREL_BUILD_DIR/CMakeCache.txt")" "$TOVREL_BUILD_DIR/tools/tovrel-render"

echo "== the browser build"
# The engine in WebAssembly behind the editor's page (out/web-demo), held against the native
# renderer and run in headless chromium.
web_demo=$("$TOVREL_ROOT/scripts/web-demo.sh")
TOVREL_WEB_DEMO_DIR="$web_demo" "$TOVREL_ROOT/tests/browser/run.sh"

echo "== engine tests on other processors"
engine_tests="$TOVREL_BUILD_DIR/tests/TovrelEngineTests"
# x86-64 without AVX2 (an emulated Nehalem): the baseline SSE2 kernels are the ones chosen.
TOVREL_EXPECT_KERNELS=sse2 qemu-x86_64 -cpu Nehalem "$engine_tests" --gtest_brief=1
# The AVX2 kernels, on a processor that lacks them: an emulated Haswell.
if ! grep -qw avx2 /proc/cpuinfo; then
  TOVREL_EXPECT_KERNELS=avx2 qemu-x86_64 -cpu Haswell "$engine_tests" --gtest_brief=1
fi
# ARM64 with Debian's cross compiler, under an emulated processor: the NEON kernels.
arm64_dir="$TOVREL_BUILD_DIR-arm64"
cmake -S "$TOVREL_ROOT" -B "$arm64_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVREL_ENGINE_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$TOVREL_ROOT/cmake/aarch64-linux-gnu.cmake" -DTOVREL_JUCE_DIR="$juce_dir" >/dev/null
# (A static link warns about glibc's name-service functions, which these tests never call.)
cmake --build "$arm64_dir" --target TovrelEngineTests > "$arm64_dir/build.log" 2>&1 || { cat "$arm64_dir/build.log"; exit 1; }
TOVREL_EXPECT_KERNELS=arm64+neon qemu-aarch64 "$arm64_dir/TovrelEngineTests" --gtest_brief=1

echo "== address and undefined-behaviour sanitizers, fuzzing"
asan_dir="$TOVREL_BUILD_DIR-asan"
configure asan "$asan_dir"
cmake --build "$asan_dir" --target TovrelEngineTests TovrelTests TovrelConcurrencyTests TovrelEditorTests StateFuzzer PresetFuzzer ResourcePathFuzzer
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$sanitizer_suppressions/asan.supp"
export LSAN_OPTIONS="suppressions=$sanitizer_suppressions/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitizer_suppressions/ubsan.supp"
"$asan_dir/tests/TovrelEngineTests"
"$asan_dir/tests/TovrelTests"
"$asan_dir/tests/TovrelConcurrencyTests"
# The real editor closed right after a resize, for what AddressSanitizer sees: WebKit and GTK
# keep their own memory until exit, and JUCE's drawing code, never run under the
# undefined-behaviour checks before, only reports what they find here.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:suppressions=$sanitizer_suppressions/asan.supp" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=0:suppressions=$sanitizer_suppressions/ubsan.supp" \
  with_display "$asan_dir/tests/TovrelEditorTests" --gtest_filter='Editor.ClosingRightAfterAResizeIsSafe'

# Each input gets a few seconds: a hang fails at once with the input saved and named, where
# libFuzzer's own limit (20 minutes) would hold the whole run; the total time is only checked
# between inputs.
fuzz_options=(-timeout=5 -rss_limit_mb=2048)
for target in StateFuzzer:state PresetFuzzer:preset ResourcePathFuzzer:resource-path; do
  name=${target%%:*}
  seeds="$TOVREL_ROOT/tests/fuzz/corpus/${target#*:}"
  findings="$asan_dir/fuzz-findings/$name"
  rm -rf "$findings" && mkdir -p "$findings"
  fuzzer=("$asan_dir/tests/fuzz/$name" "${fuzz_options[@]}" -artifact_prefix="$findings/")
  if ! "${fuzzer[@]}" -runs=0 "$seeds" > "$findings.log" 2>&1; then
    tail -n 20 "$findings.log" >&2
    [ -n "$(ls -A "$findings")" ] || { echo "$name could not replay its corpus" >&2; exit 1; }
  fi
  if [ -z "$(ls -A "$findings")" ]; then
    corpus=$(mktemp -d)
    cp "$seeds"/* "$corpus"/
    echo "-- fuzzing $name for ${FUZZ_SECONDS}s"
    (cd "$asan_dir" && "${fuzzer[@]}" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 "$corpus" 2>&1 \
      | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|ALARM|Test unit written|leak' || true)
    rm -rf "$corpus"
  fi
  if [ -n "$(ls -A "$findings")" ]; then
    echo "$name failed on these inputs (add them to tests/fuzz/corpus/${target#*:} once mended):" >&2
    ls -1 "$findings"/* >&2
    exit 1
  fi
done

echo "== thread sanitizer"
tsan_dir="$TOVREL_BUILD_DIR-tsan"
configure tsan "$tsan_dir"
cmake --build "$tsan_dir" --target TovrelConcurrencyTests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$sanitizer_suppressions/tsan.supp" \
  TOVREL_STRESS_SECONDS=8 "$tsan_dir/tests/TovrelConcurrencyTests"

echo "== all tests passed"
