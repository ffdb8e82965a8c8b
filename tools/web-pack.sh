#!/usr/bin/env bash
# Writes the gzip twin of each of the page's files (velk-server sends it to browsers that take
# gzip) and prints what a player downloads: as built, gzipped, and with brotli for comparison.
set -euo pipefail
name=$1
cd "$name"
dir=.
files=(velk.html velk.js velk.worker.js velk.wasm velk.data)
fonts=(fonts/cjk/*.otf)
# The fonts first: they are not part of the first download.
for f in "${fonts[@]}"; do gzip -9 -n -c "$dir/$f" >"$dir/$f.gz.tmp" && mv "$dir/$f.gz.tmp" "$dir/$f.gz"; done
raw=0 gz=0 br=0
for f in "${files[@]}"; do
  gzip -9 -n -c "$dir/$f" >"$dir/$f.gz.tmp" && mv "$dir/$f.gz.tmp" "$dir/$f.gz"
  raw=$((raw + $(stat -c %s "$dir/$f")))
  gz=$((gz + $(stat -c %s "$dir/$f.gz")))
  if command -v brotli >/dev/null; then br=$((br + $(brotli -c -q 11 "$dir/$f" | wc -c))); fi
done
kib() { echo "$(( ($1 + 512) / 1024 )) KiB"; }
echo "The page: $(kib $raw) as built, $(kib $gz) gzipped (as served), $(kib $br) with brotli ($name)"
cjk_raw=0 cjk_gz=0
for f in "${fonts[@]}"; do
  cjk_raw=$((cjk_raw + $(stat -c %s "$dir/$f")))
  cjk_gz=$((cjk_gz + $(stat -c %s "$dir/$f.gz")))
done
echo "CJK faces, fetched when a text needs one: ${#fonts[@]} files, $(kib $cjk_raw), $(kib $cjk_gz) gzipped"
