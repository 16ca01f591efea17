#!/usr/bin/env bash
# Installs the Debian packages given as arguments when any of them is missing. Another apt
# or dpkg running on the machine holds its lock: both calls wait for it (up to 10 minutes)
# instead of failing at once.
set -euo pipefail
missing=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  lock_wait=(-o DPkg::Lock::Timeout=600)
  apt-get update -q "${lock_wait[@]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${lock_wait[@]}" \
    "${missing[@]}"
fi
