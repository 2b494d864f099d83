#!/bin/sh
# Configures a build with the flags Debian builds the package with: its hardening flags from
# dpkg-buildflags, less its -O2 (Release sets the optimisation) and -Werror (-Wall -Wextra are ours).
#   configure-package-build.sh BUILD_DIR [CMAKE_OPTION...]
set -eu
build=$1
shift
export DEB_BUILD_MAINT_OPTIONS=hardening=+all \
    DEB_CFLAGS_MAINT_STRIP="-g -O2 -Werror=format-security" DEB_CXXFLAGS_MAINT_STRIP="-g -O2 -Werror=format-security"
flags() { dpkg-buildflags --get "$1"; }
exec cmake -S "$(dirname "$0")/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "$@"
