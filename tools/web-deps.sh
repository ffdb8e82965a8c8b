#!/usr/bin/env bash
# The web build's tools and libraries: Debian's emscripten, chromium and node modules, then the
# libraries built once to WebAssembly from Debian's source packages into build-web/deps.
# Emscripten's own ports are not used: they download their sources.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
web=${WEB_BUILD:-build-web}
tools/deps.sh emscripten chromium dpkg-dev make brotli python3-fonttools fonts-dejavu-core fonts-noto-cjk
# The browser tests' driver comes from npm; a machine without node takes Debian's.
command -v npm >/dev/null || tools/deps.sh nodejs npm
src=$root/$web/src
tools/web-sources.sh "$src"
prefix=$root/$web/deps
mkdir -p "$prefix"
# Debian's emscripten runs its optimizer scripts on Debian's node modules.
export NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs
flags="-O2 -pthread"
jobs=${JOBS:-4}

folder() { cat "$src/$1.done"; }

cmake_lib() {  # name, source folder, cmake options...
  local name=$1 dir=$2
  shift 2
  [ -e "$prefix/$name.built" ] && return 0
  echo "Building $name for the web"
  emcmake cmake -S "$dir" -B "$web/deps-build/$name" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@" >"$web/deps-build/$name.log" 2>&1
  cmake --build "$web/deps-build/$name" -j "$jobs" >>"$web/deps-build/$name.log" 2>&1
  cmake --install "$web/deps-build/$name" >>"$web/deps-build/$name.log" 2>&1
  touch "$prefix/$name.built"
}
mkdir -p "$web/deps-build"
trap 'echo "web dependency build failed; its log is in $web/deps-build/"' ERR

# zlib (replays and recordings are compressed): its C files as they are, since the Debian tree's
# CMake file lists none.
if [ ! -e "$prefix/zlib.built" ]; then
  echo "Building zlib for the web"
  zs=$src/$(folder zlib)
  zb=$root/$web/deps-build/zlib
  mkdir -p "$zb" "$prefix/include" "$prefix/lib"
  # The configuration header as the source tree ships it, outside the tree.
  cp "$zs/zconf.h.in" "$zb/zconf.h"
  objs=()
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    emcc $flags -DHAVE_UNISTD_H -I"$zb" -c "$zs/$c.c" -o "$zb/$c.o"
    objs+=("$zb/$c.o")
  done
  emar rcs "$prefix/lib/libz.a" "${objs[@]}"
  cp "$zs/zlib.h" "$zb/zconf.h" "$prefix/include/"
  touch "$prefix/zlib.built"
fi
cmake_lib sdl2 "$src/$(folder libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=ON -DSDL_PTHREADS=ON
# On the zlib above: without it freetype compiles a copy of its own, whose names clash with it.
cmake_lib freetype_z "$src/$(folder freetype)" -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON
# Shaped as on the desktop, where SDL_ttf uses harfbuzz: the same text takes the same width.
cmake_lib harfbuzz "$src/$(folder harfbuzz)" -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_TESTS=OFF \
  -DHB_BUILD_UTILS=OFF -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"
cmake_lib sdl2_ttf_hb "$src/$(folder libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2" -Dfreetype_DIR="$prefix/lib/cmake/freetype" \
  -Dharfbuzz_INCLUDE_DIR="$prefix/include/harfbuzz" -Dharfbuzz_LIBRARY="$prefix/lib/libharfbuzz.a"
cmake_lib sdl2_mixer "$src/$(folder libsdl2-mixer)" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON -DSDL2_DIR="$prefix/lib/cmake/SDL2"
cmake_lib sdl2_image "$src/$(folder libsdl2-image)" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF \
  -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF \
  -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2_DIR="$prefix/lib/cmake/SDL2"
cmake_lib box2d "$src/$(folder box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF

# SQLite: its amalgamation is generated from the source tree, then compiled on its own.
if [ ! -e "$prefix/sqlite.built" ]; then
  echo "Building sqlite for the web"
  sq=$root/$web/deps-build/sqlite
  mkdir -p "$sq"
  (cd "$sq" && "$src/$(folder sqlite3)/configure" >configure.log 2>&1 && make sqlite3.c >make.log 2>&1)
  mkdir -p "$prefix/include" "$prefix/lib"
  emcc $flags -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=1 -c "$sq/sqlite3.c" -o "$sq/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$sq/sqlite3.o"
  cp "$sq/sqlite3.h" "$prefix/include/"
  touch "$prefix/sqlite.built"
fi
echo "Web libraries are in $web/deps"
