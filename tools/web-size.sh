#!/usr/bin/env bash
# What a player downloads: the page's files as they are and compressed (gzip -9 and brotli).
set -euo pipefail
dir=$1
files=(velk.html velk.js velk.worker.js velk.wasm velk.data)
raw=0 gz=0 br=0
for f in "${files[@]}"; do
  raw=$((raw + $(stat -c %s "$dir/$f")))
  gz=$((gz + $(gzip -9 -c "$dir/$f" | wc -c)))
  if command -v brotli >/dev/null; then br=$((br + $(brotli -c -q 11 "$dir/$f" | wc -c))); fi
done
kib() { echo "$(( ($1 + 512) / 1024 )) KiB"; }
echo "The page: $(kib $raw) as built, $(kib $gz) gzipped, $(kib $br) with brotli ($dir)"
