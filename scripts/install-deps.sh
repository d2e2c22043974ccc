#!/usr/bin/env bash
# Installs the Debian packages that Morvia's build, tests and program need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev            # sanitizer build and libFuzzer targets
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6printsupport6 qt6-gtk-platformtheme
  qt6-charts-dev libqt6opengl6-dev # the progress chart (Qt Charts' CMake package needs OpenGL's)
  libssl-dev                       # MD5 and AES (OpenSSL EVP)
  libsqlcipher0 sqlcipher          # data.dll and the shell used by interoperability tests
  sqlite3                          # plain SQLite shell: practice.db reads with any SQLite tool
  liblz4-1                         # liblz4.dll
  libgl-dev                        # Qt's CMake package looks for OpenGL headers
  poppler-utils                    # pdftotext, for checks of printed sheets
  xvfb xauth                       # running the window without a display
  fonts-wqy-microhei               # a Chinese font for the sheet on screen and on paper
  dpkg-dev file lintian            # the Debian package: dependencies, checks (make package)
  appstream desktop-file-utils     # its AppStream metadata and menu entries, validated (make test)
  qt6-translations-l10n            # Qt's own dialogs and buttons in Chinese (qtbase_zh_CN)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
