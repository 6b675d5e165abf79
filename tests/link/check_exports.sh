#!/bin/sh
# Fails when the library exports a symbol of its own other than the allowed ones.
set -eu
lib=$1
allowed='^(ComGetInterface)$'
symbols=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}')
echo "$symbols" | grep -q '^ComGetInterface$' || { echo "ComGetInterface is not exported"; exit 1; }
extra=$(echo "$symbols" | grep -v -E "$allowed" | grep -v -E '^_(init|fini|edata|end|_bss_start)$' || true)
if [ -n "$extra" ]; then
  echo "unexpected exports:"; echo "$extra"; exit 1
fi
