# shellcheck shell=bash
# What a test run needs, for scripts/test, scripts/test-under-load and .ci/run (sourced, not
# run): the sanitizers' run-time options, and the suite under a virtual X server.

# Each sanitizer reads only its own variable, so these hold for every build folder.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
TSAN_OPTIONS+=" suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/tsan.supp"
export TSAN_OPTIONS

# run_suite BUILD-DIR [ctest arguments...]: every test of a built folder, under a virtual X
# server with a 24-bit screen (GLX needs one), on all cores.
run_suite() {
  local build=$1
  shift
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1200x24" \
    ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)" "$@"
}
