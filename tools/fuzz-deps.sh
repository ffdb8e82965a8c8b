#!/usr/bin/env bash
# Installs what `make fuzz` needs beyond the ordinary build: clang and its libFuzzer runtime.
exec "$(dirname "$0")/deps.sh" clang libclang-rt-14-dev
