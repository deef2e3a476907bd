#!/usr/bin/env bash
# Fails when an object of the core, or a header of the core compiled alone,
# read a header from anywhere but core/ and the libraries the core may use:
# the C library (with the kernel headers it includes), the compiler's and the
# C++ library's headers, zlib and libjpeg. It looks at what the compiler
# read, as Ninja recorded it from the compiler's dependency files, so neither
# a relative path nor a link gets past it; a header outside core/ counts by
# the Debian package it comes from.
#   core_includes.sh NINJA BUILD_DIR CORE_SOURCE_DIR OBJECT_DIR...
# Each OBJECT_DIR holds objects to check, relative to BUILD_DIR: the core's
# own, and those of the one-line sources that include one header each.
set -euo pipefail
ninja=$1 build=$2
core=$(realpath -e "$3")
shift 3
root=$(dirname "$core")
allowed='^(libc6-dev|linux-libc-dev|libgcc-[0-9]+-dev|libstdc\+\+-[0-9]+-dev|zlib1g-dev|libjpeg62-turbo-dev)$'

all=$("$ninja" -C "$build" -t targets all)
targets=()
for objects in "$@"; do
  mapfile -t found < <(sed -n "s|^\($objects/.*\.o\): .*|\1|p" <<<"$all")
  if [ ${#found[@]} -eq 0 ]; then
    echo "No objects under $build/$objects: build first." >&2
    exit 1
  fi
  targets+=("${found[@]}")
done

# Each object's source and the headers it read, as "source<TAB>header".
pairs=$("$ninja" -C "$build" -t deps "${targets[@]}" | awk '
  /^[^ ]/ { source = ""; if ($0 !~ /\(VALID\)$/) print "unbuilt\t" $1; next }
  /^    / { sub(/^ +/, ""); if (source == "") source = $0; else print source "\t" $0 }')
unbuilt=$(sed -n 's/^unbuilt\t\(.*\):$/\1/p' <<<"$pairs")
if [ -n "$unbuilt" ]; then
  echo "These objects of the core have no record of what they read; build first:" >&2
  echo "$unbuilt" >&2
  exit 1
fi

# Where each header really is, past links and "..", and which of them lie
# outside core/. Ninja keeps a relative path as the compiler named it, from
# the build folder.
declare -A real=() outside=()
mapfile -t headers < <(cut -f2 <<<"$pairs" | sort -u)
mapfile -t paths < <(cd "$build" && realpath -m -- "${headers[@]}")
for i in "${!headers[@]}"; do
  real[${headers[$i]}]=${paths[$i]}
  case ${paths[$i]} in
    "$core"/*) ;;
    *) outside[${paths[$i]}]=1 ;;
  esac
done

# Of those, the ones that no allowed package owns stay.
if [ ${#outside[@]} -gt 0 ]; then
  while IFS= read -r line; do
    case $line in
      *": "/*) ;;
      *) continue ;; # diversions and the like
    esac
    packages=${line%%: /*} path=/${line#*: /}
    ok=
    for package in ${packages//,/ }; do
      [[ ${package%%:*} =~ $allowed ]] && ok=1
    done
    [ -n "$ok" ] && unset "outside[$path]"
  done < <(dpkg-query -S "${!outside[@]}" 2>/dev/null || true)
fi

if [ ${#outside[@]} -gt 0 ]; then
  echo "The core may read only core/, the C and C++ libraries, zlib and libjpeg; these read more:" >&2
  while IFS=$'\t' read -r source header; do
    path=${real[$header]}
    [ -z "${outside[$path]:-}" ] && continue
    [ "$path" = "$header" ] && named= || named=" (named $header)"
    # A header compiled alone is named by itself, not by its one-line source.
    case $source in
      */core_headers/*.cpp) source=${source##*/core_headers/} source=${source%.cpp} ;;
      *) source=${source#"$root"/} ;;
    esac
    echo "  $source reads ${path#"$root"/}$named"
  done <<<"$pairs" | sort -u >&2
  exit 1
fi
echo "The ${#targets[@]} objects checked (the core's, and its headers compiled alone) read only core/, the C and C++ libraries, zlib and libjpeg."
