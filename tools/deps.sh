#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, skipping what is there.
# With package names as arguments, installs those instead.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libbox2d-dev nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev libfontconfig-dev libunibreak-dev
  libcpp-httplib-dev libpqxx-dev libssl-dev postgresql-15 openssl zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-cjk
  dpkg-dev file appstream desktop-file-utils xvfb
)
[ $# -gt 0 ] && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

# apt-get with these arguments; while another apt or dpkg (an upgrade, a package manager window)
# holds the lock, waits for it, saying so once, instead of failing at once.
apt_get() {
  local err said="" holder
  err=$(mktemp)
  # Its messages in English, so that a lock can be told from any other failure.
  until $sudo env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$err"; do
    if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$err"; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    if [ -z "$said" ]; then
      holder=$(grep -oE 'held by process [0-9]+( \([^)]*\))?' "$err" | head -n1 || true)
      echo "Another apt or dpkg is at work${holder:+, its lock $holder}; waiting for it to finish..."
      said=1
    fi
    sleep 5
  done
  cat "$err" >&2
  rm -f "$err"
  [ -z "$said" ] || echo "The other apt is done; going on."
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
