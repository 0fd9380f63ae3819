#!/bin/sh
# The module must export PROTO_Interface and nothing else.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $3}')
if [ "$symbols" != "PROTO_Interface" ]; then
  echo "exported symbols of $1:"
  echo "$symbols"
  exit 1
fi
