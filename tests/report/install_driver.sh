#!/bin/sh
# Installs the pinned browser driver (puppeteer-core, see package-lock.json)
# into DRIVER_DIR with npm, again only when the lock file has changed.
set -eu
source_dir=$1
driver_dir=$2
mkdir -p "$driver_dir"
if [ -d "$driver_dir/node_modules/puppeteer-core" ] &&
   cmp -s "$source_dir/package-lock.json" "$driver_dir/package-lock.json"; then
  exit 0
fi
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$driver_dir/"
cd "$driver_dir"
npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
