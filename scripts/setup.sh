#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and
# builds one CMake preset (default "dev"; see CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libjpeg62-turbo-dev libjpeg-turbo-progs
          libpng-dev libgif-dev imagemagick libgtest-dev libbenchmark-dev xvfb xauth fonts-dejavu-core
          fonts-dejavu-extra help2man groff-base desktop-file-utils appstream shared-mime-info)
bash scripts/install-packages.sh "${packages[@]}"

preset=${1:-dev}; shift || true
cmake --preset "$preset" "$@"
cmake --build --preset "$preset" --parallel
