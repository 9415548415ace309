#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs Debian packages for the project's scripts (as root): the package lists updated, then
# the packages without their recommendations. Scripts started side by side take turns. On
# failure the package manager's output goes to standard error and the status is 1.
#   tools/apt_install.sh PACKAGE...
set -u
[ $# -gt 0 ] || exit 0
log=$(mktemp /tmp/orza-apt.XXXXXX)
(
  flock 9
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=300 update -qq &&
    apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$@"
) 9>/tmp/orza-apt.lock >"$log" 2>&1
status=$?
if [ $status != 0 ]; then
  cat "$log" >&2
  echo "apt_install: could not install $*" >&2
fi
rm -f "$log"
[ $status = 0 ]
