#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing keyw need, and only
# those that are missing (so a machine that has them all is not touched).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libicu-dev libxxhash-dev nlohmann-json3-dev
  # keyw-batch --archive: WARC, zip and tar through libarchive, HTTP content coding with zlib
  libarchive-dev zlib1g-dev
  # the visible text of pages for keyw-batch --words visible
  libxml2-dev
  # Qt's own texts in Russian (qtbase_ru), which the window loads at start
  qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core xvfb xauth
  # the Debian package and its checks (packaging/check_package.sh)
  dpkg-dev file git lintian devscripts desktop-file-utils appstream
  # the report page's browser test
  chromium chromium-driver python3
  # the shards test: GNU parallel spreads the parts
  parallel
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
