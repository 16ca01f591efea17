#!/usr/bin/env bash
# The platform layer is the one seam to the system: the objects of common/ may reference
# only the library's own symbols, the platform layer's crt_ and _syslog_ functions, Lua's
# API and the C and C++ compiler runtimes. Any other undefined symbol (a libc function
# called directly) fails the check and is listed with its object. The compilers emit calls
# to memcpy, memmove, memset and memcmp on their own (block copies, clears, zeroing loops),
# so those four pass in the objects; the sources of common/ must not name them instead.
# Usage: tools/check-boundary.sh NM OBJECT...   (objects outside common/ are passed over; an
# argument may be a ;-separated list, as CMake hands over a target's objects)
set -euo pipefail
nm_tool=$1
shift

allowed=(
  'crt_*' '_syslog_*'                          # the platform layer and the log
  'lua_*' 'luaL_*'                             # Lua's C API
  '_Znw*' '_Zna*' '_Zdl*' '_Zda*' '_ZSt7nothrow'  # operator new and delete
  '__cxa_*' '__gxx_personality_v0' '_Unwind_Resume' '_ZSt9terminatev'  # exceptions, statics
  'memcpy' 'memmove' 'memset' 'memcmp'         # emitted by the compiler, see above
  '_ZTVN10__cxxabiv1*'                         # vtables of the type-information classes
  '__dso_handle' '_GLOBAL_OFFSET_TABLE_'       # static destructors, position independence
  '__stack_chk_fail' '__stack_chk_guard'       # stack protector
  '__aeabi_*'                                  # ARM EABI helpers (division, unwinding)
  '__ctzdi2' '__clzdi2'                        # libgcc's 64-bit bit scans on 32-bit targets
  '__tls_get_addr'                             # thread_local storage, emitted by the compiler
  '__asan_*' '__ubsan_*' '__tsan_*' '__sanitizer_*'  # sanitized builds
  '__sancov_*' '__start___sancov_*' '__stop___sancov_*'  # coverage of fuzzing builds
)

objects=()
for arg in "$@"; do
  IFS=';' read -ra list <<< "$arg"
  for obj in "${list[@]}"; do
    case "$obj" in */common/*) objects+=("$obj") ;; esac
  done
done
if [ ${#objects[@]} = 0 ]; then
  echo "no objects of common/ given" >&2
  exit 2
fi
own=$(mktemp)
trap 'rm -f "$own"' EXIT
"$nm_tool" --defined-only "${objects[@]}" | awk 'NF == 3 { print $3 }' | sort -u > "$own"

status=0
for obj in "${objects[@]}"; do
  while read -r sym; do
    grep -qxF -- "$sym" "$own" && continue
    ok=0
    for pattern in "${allowed[@]}"; do
      # shellcheck disable=SC2053  # the pattern is a glob on purpose
      if [[ $sym == $pattern ]]; then ok=1; break; fi
    done
    if [ "$ok" = 0 ]; then
      echo "$(basename "$obj"): $sym ($(echo "$sym" | c++filt)) is not reached through the platform layer"
      status=1
    fi
  done < <("$nm_tool" -u "$obj" | awk '{ print $NF }')
done

sources=$(cd "$(dirname "$0")/../common" && pwd)
if grep -nE '(^|[^_[:alnum:]])mem(cpy|move|set|cmp)[[:space:]]*\(' "$sources"/*.cpp "$sources"/*.h; then
  echo "common/ calls the C library's block functions by name: use the crt_ forms"
  status=1
fi
exit "$status"
