#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and those named as arguments; silent and quick when
# all are present.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev libzip-dev libfreexl-dev libsodium-dev fonts-dejavu-core fonts-liberation2
          poppler-utils qpdf wkhtmltopdf libxml2-utils zlib1g-dev
          desktop-file-utils libreoffice-calc-nogui libreoffice-writer-nogui unzip jq qt6-image-formats-plugins
          imagemagick qt6-translations-l10n dbus-daemon shared-mime-info fonts-wqy-microhei
          fonts-lohit-deva fonts-lohit-taml valgrind python3)

packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
