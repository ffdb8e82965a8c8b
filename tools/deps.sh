#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, skipping what is there.
# With package names as arguments, installs those instead.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libbox2d-dev nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev libfontconfig-dev libunibreak-dev
  libcpp-httplib-dev libboost-dev libpqxx-dev libssl-dev postgresql-15 openssl zlib1g-dev
  nginx haproxy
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

# nginx and HAProxy are here for the tests of the proxy examples, which run their own on loopback
# ports: installing either must not leave a system one running (on port 80, say). While they are
# installed no service starts, and one that a service manager would start at boot is disabled.
proxies=()
for p in "${missing[@]}"; do
  case "$p" in nginx|haproxy) proxies+=("$p") ;; esac
done
policy=/usr/sbin/policy-rc.d
own_policy=""
if [ ${#proxies[@]} -gt 0 ] && [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# tools/deps.sh: no service starts while packages install.\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  own_policy=1
fi
restore_policy() { if [ -n "$own_policy" ]; then $sudo rm -f "$policy"; fi; }
trap restore_policy EXIT

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"

if [ ${#proxies[@]} -gt 0 ] && [ -d /run/systemd/system ]; then
  $sudo systemctl disable --now "${proxies[@]}" >/dev/null 2>&1 || true
fi
