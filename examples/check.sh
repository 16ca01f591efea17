#!/usr/bin/env bash
# Runs the three examples, built in the given folder, and the Lua example txt2utf8.lua, and
# checks what they print.
# Usage: examples/check.sh <folder the examples were built in> [Lua host command]
# The Lua host command runs lua5.3 with the daxbase module on its path (default: lua5.3).
set -euo pipefail
bin=$(cd "$1" && pwd)  # the Lua run below changes folder
shift
lua_host=("$@")
[ "${#lua_host[@]}" -gt 0 ] || lua_host=(lua5.3)
src=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/daxbase-examples-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# settings.conf has CR LF line ends, keys in other cases and no timeout.
out=$("$bin/settings" "$src/settings.conf")
[ "$out" = "host = 192.0.2.7
port = 8080
volume = 35
timeout = 30 (not set, default)" ] || fail "settings printed:"$'\n'"$out"

# A tree of known sizes; the symbolic link back to its own folder is counted (as a file of
# one byte, the link's own size), not walked. Named absolute and relative.
mkdir -p "$work/tree/sub/deeper"
printf 12345 > "$work/tree/a.txt"
printf 1234567890 > "$work/tree/sub/b.txt"
printf abc > "$work/tree/sub/deeper/c.log"
printf 1234567 > "$work/tree/README"
ln -s . "$work/tree/sub/loop"
for folder in "$work/tree" tree ./tree/sub/..; do
  out=$(cd "$work" && "$bin/dirreport" "$folder")
  [ "$out" = "(none)     2 files        8 bytes
.log       1 files        3 bytes
.txt       2 files       15 bytes
total      5 files       26 bytes" ] || fail "dirreport $folder printed:"$'\n'"$out"
done

# Each script's own lines come complete and in order, the scripts' lines interleave, and
# every script finishes.
out=$(cd "$src" && "$bin/luaslices" scripts/count.lua scripts/primes.lua scripts/letters.lua)
lines_of() { grep "^$1" <<<"$out" | tr '\n' '|'; }
[ "$(lines_of count)" = "count 1 (sum 45150)|count 2 (sum 45150)|count 3 (sum 45150)|count 4 (sum 45150)|" ] ||
  fail "count.lua's lines:"$'\n'"$out"
[ "$(lines_of prime)" = "prime 1: 1009|prime 2: 1013|prime 3: 1019|prime 4: 1021|prime 5: 1031|" ] ||
  fail "primes.lua's lines:"$'\n'"$out"
[ "$(lines_of letter)" = "letter 1: s|letter 2: l|letter 3: i|letter 4: c|letter 5: e|" ] ||
  fail "letters.lua's lines:"$'\n'"$out"
for script in count primes letters; do
  grep -qx "\[runner\] scripts/$script.lua finished after [0-9]* slices" <<<"$out" ||
    fail "$script.lua did not finish:"$'\n'"$out"
done
first_line() { grep -n "^$1" <<<"$out" | head -1 | cut -d: -f1; }
last_line() { grep -n "^$1" <<<"$out" | tail -1 | cut -d: -f1; }
for a in count prime letter; do
  for b in count prime letter; do
    [ "$a" = "$b" ] || [ "$(first_line "$b")" -lt "$(last_line "$a")" ] ||
      fail "the scripts ran one after another:"$'\n'"$out"
  done
done
# Two texts in GBK, one with a byte that is no GBK character, and a file that is no text:
# converted leniently, then strictly as convert.conf says (its key in another case).
mkdir -p "$work/texts/sub"
printf '\xc4\xe3\xba\xc3\r\n' > "$work/texts/a.txt"
printf 'ok\xff\n' > "$work/texts/sub/b.txt"
printf 'x' > "$work/texts/c.log"
out=$("${lua_host[@]}" "$src/txt2utf8.lua" "$work/texts")
[ "$out" = "a.txt: 8 bytes of UTF-8, 0 replaced
sub/b.txt: 6 bytes of UTF-8, 1 replaced" ] || fail "txt2utf8.lua printed:"$'\n'"$out"
[ "$(cat "$work/texts/a.utf8.txt")" = $'\xe4\xbd\xa0\xe5\xa5\xbd\r' ] ||
  fail "txt2utf8.lua wrote $(od -c "$work/texts/a.utf8.txt")"
rm "$work/texts/sub/b.utf8.txt"
printf 'Strict = yes \r\n' > "$work/texts/convert.conf"
out=$("${lua_host[@]}" "$src/txt2utf8.lua" "$work/texts")
[ "$out" = "a.txt: 8 bytes of UTF-8, 0 replaced
sub/b.txt: no GBK character at byte 3, left alone" ] || fail "strict txt2utf8.lua printed:"$'\n'"$out"
[ ! -e "$work/texts/sub/b.utf8.txt" ] || fail "txt2utf8.lua converted a bad text strictly"

echo "example checks passed"
