#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
# With --bench, also the dictionaries and Japanese texts the encoding rule's table scripts and
# benches read (scripts/make_kana_weights.py, bench/text_shapes.py, bench/text_misreads.py), and
# ripgrep, which bench/list_find.sh compares the mail search with. With --fuzz, also clang 16
# with libFuzzer and the sanitizers' runtime, which scripts/fuzz.sh builds its targets with.
# Both may be given.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools qt6-declarative-dev
  libqt6svg6 qt6-l10n-tools
  libssl-dev openssl libcurl4-openssl-dev libxcb1-dev libxxhash-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-ipafont-gothic fonts-ipafont-mincho
  python3 python3-aiosmtpd python3-pyftpdlib python3-dnslib python3-cryptography python3-html5lib bind9-dnsutils nodejs
  postfix xvfb xauth xdotool x11-utils openbox poppler-utils trayer strace
  opendkim python3-dkim   # the DKIM signature of bench/line_limit_relay_check.sh
  fluxbox   # a second window manager for the main window's place at a fractional scale
  xdg-utils qt6-translations-l10n
  stress-ng   # the load beside the suite in scripts/test-busy.sh
  gdb   # the stack of every thread of a test binary that crashes (tests/support/crash_trace.cpp)
  locales libc-l10n   # ja_JP.UTF-8 and the system's messages in Japanese
)
for option in "$@"; do
  case "$option" in
    --bench)
      PKGS+=(mecab-ipadic naist-jdic skkdic skkdic-extra manpages-ja debian-reference-ja
             ripgrep) ;;  # bench/list_find.sh: the search beside ripgrep
    --fuzz)
      # clang 14 (Debian's default clang) crashes on some of our sources.
      PKGS+=(clang-16 libclang-rt-16-dev) ;;
    *) echo "install-deps.sh: unknown option $option (--bench, --fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# The program runs in ja_JP.UTF-8 where the machine has it, and so speaks the system's own
# messages (a full disk, a folder it may not write) in Japanese.
has_locale() { locale -a 2>/dev/null | grep -qiE '^ja_JP\.utf-?8$'; }
[ ${#missing[@]} -eq 0 ] && has_locale && exit 0

# Only installing packages and the locale needs root; the build and the program run as the user.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    [ ${#missing[@]} -eq 0 ] || echo "These Debian packages are missing: ${missing[*]}" >&2
    has_locale || echo "The locale ja_JP.UTF-8 is missing (localedef -i ja_JP -f UTF-8 ja_JP.UTF-8)." >&2
    echo "Install them as root (apt-get install ..., localedef), or install sudo, then run make again." >&2
    exit 1
  fi
  SUDO="sudo"
  echo "Installing needs root: sudo asks for your password for apt-get and localedef."
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # postfix asks questions at install; smtp-sink is all the tests use of it.
  echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! has_locale; then
  echo "Generating the locale ja_JP.UTF-8"
  $SUDO localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
