#!/bin/sh
# The import rule, checked over the sources under ROOT (the repository):
#   - the plug-in's folders in src/ include only folders below their own,
#     in the order support and protocol side by side, ldf, instance, then
#     phy, frame and signal side by side, then plugin; and the public
#     headers in include/;
#   - host tools (text, host, lin, parallel, capture, noise, synth, infer, session, monitor,
#     cli, analysis, report, faults, python) include none
#     of the plug-in's folders: decoder_access/ is their one way in.
# Tests, benchmarks and fuzz targets may include anything.
# Prints every include that breaks the rule and exits 1 when there is one.
set -u
root=${1:?usage: check_includes.sh ROOT}
status=0

rank() {
  case $1 in
    support | protocol) echo 0 ;;
    ldf) echo 1 ;;
    instance) echo 2 ;;
    phy | frame | signal) echo 3 ;;
    plugin) echo 4 ;;
    *) echo "" ;;
  esac
}

plugin_folders='support protocol ldf instance phy frame signal plugin'

# The includes of FILE in quotes, one a line.
quoted_includes() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}
# Every include of FILE, in quotes or angle brackets.
includes() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^>"]*\)[>"].*/\1/p' "$1"
}

report() {
  echo "$1: includes \"$2\": $3"
  status=1
}

if [ -d "$root/src" ]; then
  for file in $(find "$root/src" -name '*.h' -o -name '*.cpp' | sort); do
    folder=${file#"$root/src/"}
    folder=${folder%%/*}
    own=$(rank "$folder")
    [ -n "$own" ] || { report "$file" "-" "not in a folder of the layer order"; continue; }
    # Angle brackets are the standard library's and the system's.
    for target in $(quoted_includes "$file"); do
      top=${target%%/*}
      [ "$top" = lindec ] && continue
      [ "$top" = "$folder" ] && continue
      theirs=$(rank "$top")
      if [ -z "$theirs" ]; then
        report "$file" "$target" "the plug-in includes only its own folders and include/"
      elif [ "$theirs" -ge "$own" ]; then
        report "$file" "$target" "$top/ is not below $folder/"
      fi
    done
  done
fi

for tool in text host lin parallel capture noise synth infer session monitor cli analysis report faults python; do
  [ -d "$root/$tool" ] || continue
  for file in $(find "$root/$tool" -name '*.h' -o -name '*.cpp' | sort); do
    for target in $(includes "$file"); do
      top=${target%%/*}
      [ "$top" = src ] && { report "$file" "$target" "host tools reach src/ through decoder_access/"; continue; }
      for internal in $plugin_folders; do
        if [ "$top" = "$internal" ] && [ "$target" != "$top" ]; then
          report "$file" "$target" "host tools reach src/ through decoder_access/"
        fi
      done
    done
  done
done

exit $status
