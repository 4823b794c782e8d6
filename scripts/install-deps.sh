#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the game needs.
# Idempotent: packages already installed are skipped, and nothing is fetched
# when everything is there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config make ccache
  # the English texts: msgfmt compiles po/en.po
  gettext
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev
  # fuzz targets (libFuzzer with the sanitizers)
  clang
  # the game and its window
  libwxgtk3.2-dev libcairo2-dev libgdk-pixbuf-2.0-dev libfreetype-dev libfontconfig-dev
  # sound: playback, and the generator's Ogg Vorbis encoder
  libsdl2-mixer-dev libvorbis-dev
  # fonts the game draws with: Arial metrics, and a face for the Chinese texts
  fonts-liberation2 fonts-wqy-microhei
  # tests that need a display
  xvfb xauth xdotool imagemagick x11-utils openbox
  # network fights (UDP), and the compiler of their fuzz targets
  libenet-dev clang
  # the Debian package (make package) and its checks: the libraries it needs
  # (dpkg-shlibdeps), lintian, AppStream and desktop entry validators, man
  # pages, and file (which lintian and CPack use)
  dpkg-dev lintian appstream desktop-file-utils man-db file
  # the lobby's tests: network namespaces, NAT routers, and a shared room
  # directory (and redis-cli, to set it up and look into it)
  iproute2 iptables redis-server redis-tools
  # the lobby's Redis client (asynchronous) and its keyed hashes
  libhiredis-dev libsodium-dev
  # a port mapping on the player's router when hosting directly (UPnP-IGD
  # and NAT-PMP clients), and for its test a router that grants them, with
  # the command-line clients that list its mappings
  libminiupnpc-dev libnatpmp-dev miniupnpd miniupnpd-nftables nftables miniupnpc natpmpc
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
