# The link every Lua module of the project keeps, sourced by the module tests: only its
# entry exported, the given library needed by soname, no Lua library (the host supplies
# Lua's symbols, which stay undefined), and the run path relative to the module's folder.
# check_link calls the sourcing script's fail function for each check that does not hold.
check_link() {  # module, entry, soname of the library it must need
  local module=$1 entry=$2 needed=$3
  local exports dynamic undefined
  exports=$(nm -D --defined-only "$module" | awk '{print $3}')
  [ "$exports" = "$entry" ] || fail "exports: $exports"
  dynamic=$(readelf -d "$module")
  grep NEEDED <<<"$dynamic" | grep -qF "[$needed]" || fail "$needed not needed"
  if grep -qi 'NEEDED.*lua' <<<"$dynamic"; then fail "a Lua library is needed"; fi
  grep -qE '(RUNPATH|RPATH).*\[\$ORIGIN/\.\./\.\.\]' <<<"$dynamic" || fail "run path"
  undefined=$(nm -D --undefined-only "$module")
  grep -q ' lua_' <<<"$undefined" || fail "Lua symbols are not left to the host"
}
