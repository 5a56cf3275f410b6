#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and checks it as a
# distribution would: lintian at --pedantic with no error and no warning, the desktop
# entry, the AppStream metadata (without the network), and the hardening of both
# programs as the package installs them.
#   packaging/check_package.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)

cmake --build "$build_dir" -j"$(nproc)" >/dev/null  # also brings the package settings up to date
rm -f "$build_dir"/keyw_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls "$build_dir"/keyw_*.deb)
echo "package: $deb"

# Informational and pedantic tags are shown; errors and warnings fail.
lintian --display-info --pedantic --fail-on error,warning "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/keyw.desktop
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml
# What Debian 12 builds its packages with. Control-flow protection is left out: the
# system's own start files lack it, so no program on Debian 12 can have it.
hardening-check --nocfprotection "$root"/usr/bin/keyw
# keyw-batch makes no call whose buffer size the compiler knows, so _FORTIFY_SOURCE has
# nothing to replace and hardening-check cannot see it; check that the build asked for
# it instead.
hardening-check --nocfprotection --nofortify "$root"/usr/bin/keyw-batch
grep -q -- '-D_FORTIFY_SOURCE=2 .*batch/main.cpp' "$build_dir"/compile_commands.json
echo "package checks passed"
