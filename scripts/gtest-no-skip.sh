#!/usr/bin/env bash
# Runs a test program and turns every skipped test into a failure: ctest would
# count gtest's "[  SKIPPED ]" (also what a failing SetUpTestSuite reports) as
# not run, and a test of this project never skips silently.
set -o pipefail
output="$("$@" 2>&1)"
status=$?
if grep -q '^\[  SKIPPED \]' <<<"$output"; then
    printf '%s\n' "${output//\[  SKIPPED \]/[ SKIPPED->FAILED ]}"
    echo "a skipped test counts as failed" >&2
    exit 1
fi
printf '%s\n' "$output"
exit $status
