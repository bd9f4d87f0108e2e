#!/bin/sh
# check_install.sh CMAKE CC BUILD_DIR WORK_DIR VERSION [SHARED|STATIC]
# Installs BUILD_DIR into a fresh prefix under WORK_DIR and builds the consumer against it
# twice, through the CMake package and through pkg-config, and runs both and the installed
# depreport (where the build has it); compiles smoothel's installed headers on their own;
# then copies the prefix elsewhere, removes the original, and does it all again against the
# copy. No installed text file may name the prefix it was installed to.
set -eu
cmake=$1 cc=$2 build=$3 work=$4 version=$5 type=${6:-SHARED}
static=  # static archives: pkg-config adds what they need (Libs.private)
[ "$type" = STATIC ] && static=--static
src=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"

consume() {  # consume PREFIX TAG
  prefix=$1 tag=$2
  echo "--- $tag prefix $prefix: find_package"
  "$cmake" -S "$src" -B "$work/$tag-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DEXPECTED_VERSION="$version" > "$work/$tag-cmake.log"
  "$cmake" --build "$work/$tag-cmake" > "$work/$tag-build.log"
  "$work/$tag-cmake/consumer"
  echo "--- $tag prefix $prefix: pkg-config"
  pcdir=$(dirname "$(find "$prefix" -name cumulon.pc)")
  flags=$(PKG_CONFIG_LIBDIR="$pcdir" PKG_CONFIG_PATH= pkg-config $static --cflags --libs cumulon smoothel)
  libdir=$(PKG_CONFIG_LIBDIR="$pcdir" PKG_CONFIG_PATH= pkg-config --variable=libdir smoothel)
  # shellcheck disable=SC2086  # the flags are words
  "$cc" "$src/consumer.c" -DEXPECTED_VERSION="\"$version\"" $flags -Wl,-rpath,"$libdir" \
    -o "$work/$tag-pc"
  "$work/$tag-pc"
  if [ -e "$prefix/bin/depreport" ]; then  # built with the command-line host
    echo "--- $tag prefix $prefix: depreport"
    test "$("$prefix/bin/depreport" --version)" = "depreport $version"
    "$prefix/bin/depreport" -q --format csv > "$work/$tag-report.csv"
  fi
}

"$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log"
consume "$work/prefix" installed

# smoothel's installed headers stand alone: a program that uses only smoothel compiles
# against them with none of cumulon's beside them.
echo "--- smoothel's headers without cumulon's"
mkdir -p "$work/smoothel-only"
for h in smoothel.h smoothel_version.h sqpe.h; do
  cp "$(find "$work/prefix" -name "$h")" "$work/smoothel-only/"
done
printf '#include "smoothel.h"\nint main(void) { return SMOOTHEL_VERSION_MAJOR > 0 ? 0 : 1; }\n' \
  > "$work/smoothel-only/main.c"
"$cc" -std=c99 -pedantic -Wall -Werror -c "$work/smoothel-only/main.c" -I"$work/smoothel-only" \
  -o "$work/smoothel-only/main.o"

cp -a "$work/prefix" "$work/copied"
rm -rf "$work/prefix"
if grep -rIl "$work/prefix" "$work/copied"; then
  echo "FAIL: the files above name the prefix they were installed to"
  exit 1
fi
consume "$work/copied" copied
echo "installed prefix usable and relocatable"
