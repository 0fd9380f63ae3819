#!/bin/sh
# The module keeps nothing but host memory: it must import no allocator of
# its own (C's malloc family, C++'s operator new and delete, strdup).
set -eu
imports=$(nm -D --undefined-only "$1" | awk '{print $2}' | sed 's/@.*//')
found=$(echo "$imports" | grep -E '^(malloc|calloc|realloc|reallocarray|free|posix_memalign|aligned_alloc|memalign|valloc|pvalloc|strdup|strndup|_Zn[wa].*|_Zd[la].*)$' || true)
if [ -n "$found" ]; then
  echo "$1 imports allocators:"
  echo "$found"
  exit 1
fi
