#!/usr/bin/env bash
# Runs the daxbase module's Lua tests (daxbase_test.lua) in the real lua5.3 host, loads the
# module beside daxsound in both orders, and checks its link: only luaopen_daxbase
# exported, libdaxbase.so.1 needed by soname, no Lua library.
# Usage: daxbase_module_test.sh <path of daxbase.so> [library to preload into the host]
# daxsound.so is looked for beside the module.
set -uo pipefail
module=$1
preload=${2:-}
module_dir=$(cd "$(dirname "$module")" && pwd)
tests=$(cd "$(dirname "$0")" && pwd)
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/daxbase-module-XXXXXX")
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)

# Root lists every folder whatever its mode: the host runs without the two capabilities
# that allow it, so that the walk meets a folder it cannot list. Root still owns the build
# tree and the working folder.
host=()
if [ "$(id -u)" = 0 ]; then
  host=(setpriv --bounding-set=-dac_override,-dac_read_search)
fi
host+=(env -u LUA_CPATH -u LUA_CPATH_5_3 -u APP_SOUND_ATTACH_RESULT -u APP_SOUND_MIX_RESULT
  ${preload:+LD_PRELOAD=$preload} lua5.3 -e "package.cpath = '$module_dir/?.so'")

(cd "$work" && "${host[@]}" "$tests/daxbase_test.lua" "$work") || fail "the Lua tests"

# Both modules in one host, in either order; each works as alone.
sound=$'app_sound_attach\napp_sound_mix_source'
use='print(require("daxbase").convert("\xC4\xE3", "gbk", "utf8"))'
for order in sound-first base-first; do
  if [ "$order" = sound-first ]; then
    chunk="require 'daxsound'; $use"
    expected=$sound$'\n'$'\xe4\xbd\xa0\t0'
  else
    chunk="$use; require 'daxsound'"
    expected=$'\xe4\xbd\xa0\t0'$'\n'$sound
  fi
  actual=$("${host[@]}" -e "$chunk" 2>&1)
  [ "$actual" = "$expected" ] ||
    fail "$order: printed"$'\n'"$actual"$'\n'"--- wanted"$'\n'"$expected"
done

# shellcheck source=tests/module_link.sh
source "$tests/module_link.sh"
check_link "$module" luaopen_daxbase libdaxbase.so.1

if [ "$failures" -ne 0 ]; then
  echo "$failures daxbase module check(s) failed"
  exit 1
fi
echo "daxbase module checks passed"
