#!/usr/bin/env bash
# Runs one part of a GoogleTest executable's tests, so that a long test
# executable can be registered as several CTest entries that run side by
# side. The tests the executable lists are dealt out in turn over the parts:
# part I of N runs tests I, I+N, I+2N, ... of the list, so every test,
# including ones added later, runs in exactly one part.
#   testshard.sh I N CMD ...   (CMD: the command that runs the executable)
# The part is chosen by --gtest_filter, not by GoogleTest's sharding
# variables: those would be inherited by test executables a test starts.
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: testshard.sh INDEX COUNT COMMAND..." >&2
  exit 2
fi
index=$1 count=$2
shift 2
if ! [[ $index =~ ^[0-9]+$ && $count =~ ^[1-9][0-9]*$ ]] || [ "$index" -ge "$count" ]; then
  echo "testshard.sh: bad part $index of $count" >&2
  exit 2
fi
list=$("$@" --gtest_list_tests)
rc=$?
if [ $rc -ne 0 ]; then
  printf '%s\n' "$list"
  echo "testshard.sh: listing the tests failed (exit code $rc)" >&2
  exit 1
fi
# The list names a suite on a line of its own ("Suite." or "Prefix/Suite.",
# maybe followed by "  # TypeParam = ...") and then its tests, indented
# ("  Name" or "  Name/0  # GetParam() = ...").
filter=$(printf '%s\n' "$list" | tr -d '\r' | awk -v index_="$index" -v count="$count" '
  /^[^ ]/ { suite = $1; next }
  /^  [^ ]/ { if (suite != "" && n++ % count == index_) printf "%s%s%s", (m++ ? ":" : ""), suite, $1 }
  END { if (suite == "") exit 1 }')
if [ $? -ne 0 ]; then
  printf '%s\n' "$list"
  echo "testshard.sh: the executable listed no tests" >&2
  exit 1
fi
if [ -z "$filter" ]; then
  echo "testshard.sh: part $index of $count has no tests"
  exit 0
fi
# A Windows command line holds at most 32767 characters.
if [ ${#filter} -gt 30000 ]; then
  echo "testshard.sh: the filter of part $index of $count is too long (${#filter} characters); register more parts" >&2
  exit 1
fi
exec "$@" "--gtest_filter=$filter"
