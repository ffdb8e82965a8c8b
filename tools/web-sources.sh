#!/usr/bin/env bash
# Fetches Debian's source packages of the web build's libraries into DIR (default build-web/src),
# through a private sources list so the machine's apt configuration is left alone. apt checks the
# sources' signatures against Debian's keyring, as it does for binary packages.
set -euo pipefail
dir=${1:-build-web/src}
mkdir -p "$dir/apt/lists/partial" "$dir/apt/archives/partial"
dir=$(cd "$dir" && pwd)
cat >"$dir/apt/sources.list" <<'LIST'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o "Dir::Etc::SourceParts=-"
          -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache::Archives=$dir/apt/archives"
          -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")
# Pinned to the versions whose binaries bookworm ships, so every machine builds the same sources.
packages=(libsdl2=2.26.5+dfsg-1 libsdl2-ttf=2.20.1+dfsg-2 libsdl2-mixer=2.6.2+dfsg-2
          libsdl2-image=2.6.3+dfsg-1 box2d=2.4.1-3 sqlite3=3.40.1-2+deb12u2 freetype=2.12.1+dfsg-5+deb12u4
          harfbuzz=6.0.0+dfsg-3 zlib=1:1.2.13.dfsg-1)
missing=()
for p in "${packages[@]}"; do
  name=${p%%=*}
  [ -e "$dir/$name.done" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
apt-get "${apt_opts[@]}" update -qq
cd "$dir"
for p in "${missing[@]}"; do
  name=${p%%=*}
  apt-get "${apt_opts[@]}" source -qq "$p"
  # The unpacked folder's name, for the build script.
  ls -d "$name"-*/ | head -1 | tr -d / >"$name.done"
done
