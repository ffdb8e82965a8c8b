#!/usr/bin/env bash
# Writes the gzip twin of each of the page's files (velk-server sends it to browsers that take
# gzip) and prints what a player downloads: as built, gzipped, and with brotli for comparison.
set -euo pipefail
dir=$1
files=(velk.html velk.js velk.worker.js velk.wasm velk.data)
raw=0 gz=0 br=0
for f in "${files[@]}"; do
  gzip -9 -n -c "$dir/$f" >"$dir/$f.gz.tmp" && mv "$dir/$f.gz.tmp" "$dir/$f.gz"
  raw=$((raw + $(stat -c %s "$dir/$f")))
  gz=$((gz + $(stat -c %s "$dir/$f.gz")))
  if command -v brotli >/dev/null; then br=$((br + $(brotli -c -q 11 "$dir/$f" | wc -c))); fi
done
kib() { echo "$(( ($1 + 512) / 1024 )) KiB"; }
echo "The page: $(kib $raw) as built, $(kib $gz) gzipped (as served), $(kib $br) with brotli ($dir)"
