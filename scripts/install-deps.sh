#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools qt6-declarative-dev
  libqt6svg6 qt6-l10n-tools
  libssl-dev openssl libcurl4-openssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-ipafont-gothic fonts-ipafont-mincho
  python3 python3-aiosmtpd python3-pyftpdlib python3-dnslib python3-cryptography python3-html5lib bind9-dnsutils nodejs
  postfix xvfb xauth xdotool x11-utils openbox poppler-utils trayer strace
  xdg-utils qt6-translations-l10n
  stress-ng   # the load beside the suite in scripts/test-busy.sh
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Only the package installation needs root; the build and the program run as the user.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ...), or install sudo, then run make again." >&2
    exit 1
  fi
  SUDO="sudo"
  echo "Installing needs root: sudo asks for your password for apt-get."
fi
echo "Installing: ${missing[*]}"
# postfix asks questions at install; smtp-sink is all the tests use of it.
echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
