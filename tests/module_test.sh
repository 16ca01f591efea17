#!/usr/bin/env bash
# Loads daxsound.so into the real lua5.3 host and checks its lines, its result and its
# link: only luaopen_daxsound exported, no Lua library needed, the stand-in by soname.
# Usage: module_test.sh <path of daxsound.so> [library to preload into the host]
set -uo pipefail
module=$1
preload=${2:-}
module_dir=$(dirname "$module")
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs a Lua chunk in a fresh host that finds the module only in its build folder, with
# the stand-in's results set only by the given environment assignments.
run_lua() {  # chunk, environment assignments...
  local chunk="package.cpath = '$module_dir/?.so'
$1"
  shift
  env -u APP_SOUND_ATTACH_RESULT -u APP_SOUND_MIX_RESULT ${preload:+LD_PRELOAD=$preload} "$@" \
    lua5.3 -e "$chunk" 2>&1
  echo "rc=$?"
}

expect_output() {  # name, expected output, Lua chunk, environment assignments...
  local name=$1 expected=$2
  shift 2
  local actual
  actual=$(run_lua "$@")
  if [ "$actual" != "$expected" ]; then
    fail "$name"
    printf -- '--- expected\n%s\n--- actual\n%s\n' "$expected" "$actual"
  fi
}

# require sees no value (true in package.loaded); then the entry is called a second time in
# the same process through the loader, and pushes nothing.
require_chunk='local r = require "daxsound"
print("require:", r)
print("values:", select("#", package.loadlib(package.searchpath("daxsound", package.cpath), "luaopen_daxsound")()))'

expect_output "plain lines" "app_sound_attach
app_sound_mix_source
require:	true
app_sound_attach
app_sound_mix_source
values:	0
rc=0" "$require_chunk"

expect_output "failing attach still mixes" "app_sound_attach return: -5
app_sound_mix_source
require:	true
app_sound_attach return: -5
app_sound_mix_source
values:	0
rc=0" "$require_chunk" APP_SOUND_ATTACH_RESULT=-5

expect_output "failing mix after a good attach" "app_sound_attach
app_sound_mix_source return: 3
require:	true
app_sound_attach
app_sound_mix_source return: 3
values:	0
rc=0" "$require_chunk" APP_SOUND_MIX_RESULT=3

expect_output "both calls failing" "app_sound_attach return: 7
app_sound_mix_source return: -2147483648
rc=0" 'require "daxsound"' APP_SOUND_ATTACH_RESULT=7 APP_SOUND_MIX_RESULT=-2147483648

# A value that is not a decimal integer in the int range is taken as 0, and the stand-in
# says so on standard error at each call that reads it.
for value in abc 12x 2147483648 -99999999999999999999; do
  chunk="package.cpath = '$module_dir/?.so' require 'daxsound'"
  out=$(env -u APP_SOUND_ATTACH_RESULT ${preload:+LD_PRELOAD=$preload} \
    APP_SOUND_MIX_RESULT="$value" lua5.3 -e "$chunk" 2>/dev/null)
  err=$(env -u APP_SOUND_ATTACH_RESULT ${preload:+LD_PRELOAD=$preload} \
    APP_SOUND_MIX_RESULT="$value" lua5.3 -e "$chunk" 2>&1 >/dev/null)
  [ "$out" = $'app_sound_attach\napp_sound_mix_source' ] || fail "mix result $value: printed '$out'"
  [ "$err" = "libapp-sound.so.0 (stand-in): APP_SOUND_MIX_RESULT=$value is not a decimal integer that fits in an int; 0 is used" ] ||
    fail "mix result $value: said '$err'"
done

# The module's link: the one export, the stand-in by soname, no Lua library, and the run
# path relative to the module's folder.
# shellcheck source=tests/module_link.sh
source "$(dirname "$0")/module_link.sh"
check_link "$module" luaopen_daxsound libapp-sound.so.0

if [ "$failures" -ne 0 ]; then
  echo "$failures module check(s) failed"
  exit 1
fi
echo "module checks passed"
