#!/usr/bin/env bash
# The page's fonts, in place of fontconfig: DejaVu Sans for the Latin and Cyrillic languages,
# packed with the page (OUT/packed), and the Korean, traditional and simplified Chinese faces of
# Noto Sans CJK cut down to the characters the game's tables and its own texts use, beside the page
# (OUT/cjk), fetched only when a text needs one.
# Usage: web-fonts.sh ASSETS_DIR OUT_DIR
set -euo pipefail
assets=$1
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
cjk=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
rm -rf "$out/packed" "$out/cjk"
mkdir -p "$out/packed" "$out/cjk"
# Debian's fontTools, whatever python3 comes first on PATH.
subset() { /usr/bin/python3 -m fontTools.subset "$@"; }
# Every character the game can show in CJK: its tables and the texts of its own code.
chars="$out/cjk-text.txt"
cat "$assets"/table/* "$here"/src/platform/services/*.cpp "$here"/src/app/*.cpp >"$chars"
# Latin, Latin Extended (Turkish, Portuguese, Vietnamese), combining marks, Cyrillic, punctuation,
# currency, arrows and the shapes the UI draws with.
latin="U+0000-024F,U+0300-036F,U+0400-04FF,U+1E00-1EFF,U+2000-206F,U+20A0-20CF,U+2100-21FF,U+25A0-25FF,U+2600-26FF"
subset "$dejavu" --unicodes="$latin" --output-file="$out/packed/DejaVuSans.ttf" --layout-features='*'
# The collection's faces by index, as fontconfig numbers them: 1 Korean, 2 simplified, 3 traditional.
for face in "1 ko" "2 zh-cn" "3 zh-tw"; do
  set -- $face
  subset "$cjk" --font-number="$1" --text-file="$chars" --unicodes="U+0020-007E,U+3000-303F,U+FF00-FFEF" \
    --output-file="$out/cjk/NotoSansCJK-$2.otf" --layout-features='*'
done
touch "$out/fonts.stamp"
