# Shared by scripts/fuzz-smoke, scripts/fuzz-long and bench/fuzz_throughput.sh: the fuzz
# build, its seeds, and each target's libFuzzer flags. Source it from the top of the tree.
SOLMIRADA_FUZZ_ALL_TARGETS="fuzz_archive fuzz_page fuzz_pcx fuzz_font fuzz_closing fuzz_reader fuzz_tools fuzz_sources"
SOLMIRADA_FUZZ_BUILD=${SOLMIRADA_FUZZ_BUILD:-$(pwd)/build-fuzz}

# Configures and builds the fuzz build (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# with the seed writer and the given targets.
solmirada_fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B "$SOLMIRADA_FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLMIRADA_WERROR=ON \
    -DSOLMIRADA_FUZZ=ON -DSOLMIRADA_TESTS=OFF -DSOLMIRADA_BENCH=OFF -DSOLMIRADA_WINDOW=OFF >/dev/null
  cmake --build "$SOLMIRADA_FUZZ_BUILD" -j "$(solmirada_jobs)" --target fuzz_seeds "$@"
}

# Writes the seeds into $SOLMIRADA_FUZZ_BUILD/fuzz-seeds: the test fixtures, and the demo
# magazine when some build has made it.
solmirada_fuzz_seeds() {
  local demo="" candidate
  for candidate in build/demo/SLD.DAT build-*/demo/SLD.DAT; do
    if [ -f "$candidate" ]; then demo=$candidate; break; fi
  done
  rm -rf "$SOLMIRADA_FUZZ_BUILD/fuzz-seeds"
  # shellcheck disable=SC2086
  "$SOLMIRADA_FUZZ_BUILD/tests/fuzz/fuzz_seeds" "$SOLMIRADA_FUZZ_BUILD/fuzz-seeds" $demo
  if [ -n "$demo" ]; then echo "fuzz: seeding from $demo"; else echo "fuzz: no demo magazine built; fixture seeds only"; fi
}

# The flags every run of TARGET takes: its limits, its dictionary, and the options in
# tests/fuzz/TARGET.options ("name = value" lines, as -name=value).
solmirada_fuzz_flags() {
  local target=$1
  printf '%s\n' -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=1024
  [ -f "tests/fuzz/$target.dict" ] && echo "-dict=$(pwd)/tests/fuzz/$target.dict"
  [ -f "tests/fuzz/$target.options" ] &&
    sed -n 's/^[[:space:]]*\([a-z_]*\)[[:space:]]*=[[:space:]]*\([^[:space:]]*\)[[:space:]]*$/-\1=\2/p' "tests/fuzz/$target.options"
  return 0
}

# The folders a run of TARGET reads its inputs from, after its own corpus: the committed
# corpus, the seeds and the inputs that once failed.
solmirada_fuzz_inputs() {
  local target=$1
  [ -d "tests/corpus/fuzz/$target" ] && echo "$(pwd)/tests/corpus/fuzz/$target"
  [ -d "$SOLMIRADA_FUZZ_BUILD/fuzz-seeds/$target" ] && echo "$SOLMIRADA_FUZZ_BUILD/fuzz-seeds/$target"
  [ -d "tests/fuzz/regressions/$target" ] && echo "$(pwd)/tests/fuzz/regressions/$target"
  return 0
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
