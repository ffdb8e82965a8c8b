#!/usr/bin/env bash
# Packs a build as a .deb in a temporary folder, checks its control data and files, then plays a
# headless demo with the extracted binary against its extracted tables. Installs nothing.
# Usage: tools/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$tmp"/pkg/*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "cpack made no .deb"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velk ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "version is '$(field Version)', the project's is '$version'"
depends=$(field Depends)
for want in libsdl2-2.0-0 libsdl2-ttf libsdl2-image libsdl2-mixer libbox2d libcurl libsqlite3 libfontconfig libc6 fonts-dejavu-core fonts-noto-cjk; do
  case "$depends" in *"$want"*) ;; *) fail "Depends lacks $want: $depends" ;; esac
done

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/velk usr/share/velk/table/string usr/share/velk/table/LumerfoldGames \
         usr/share/applications/com.velkgames.velk.desktop usr/share/metainfo/com.velkgames.velk.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/com.velkgames.velk.png \
         usr/share/icons/hicolor/256x256/apps/com.velkgames.velk.png \
         usr/share/icons/hicolor/scalable/apps/com.velkgames.velk.svg usr/share/man/man6/velk.6.gz; do
  [ -s "$root/$f" ] || fail "the package lacks $f"
done
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/com.velkgames.velk.metainfo.xml" >"$tmp/as.log" 2>&1 ||
  { cat "$tmp/as.log" >&2; fail "appstreamcli validate failed"; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/com.velkgames.velk.desktop" || fail "desktop entry is not valid"
fi

velk="$root/usr/bin/velk"
[ "$("$velk" --version)" = "velk $version" ] || fail "--version printed '$("$velk" --version)'"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$tmp/data"
"$velk" --headless --autoplay --seed 1 --frames 6000 --data-dir "$tmp/data" --dump "$tmp/dump.json" \
  >"$tmp/out.txt" 2>"$tmp/err.txt" || { cat "$tmp/err.txt" >&2; fail "the extracted binary did not play"; }
grep -q "assets from $root/usr/share/velk" "$tmp/err.txt" || { cat "$tmp/err.txt" >&2; fail "the extracted binary did not read its own tables"; }
grep -q '"m_GameStepCount"' "$tmp/dump.json" || fail "the demo's dump has no game in it"
echo "check-package: $(basename "$deb") is good"
