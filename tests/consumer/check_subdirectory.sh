#!/bin/sh
# check_subdirectory.sh CMAKE CC CXX SOURCE_DIR WORK_DIR VERSION
# Builds the subdirectory consumer (tests/consumer/subdirectory) against the source tree
# twice, with the libraries shared and with -DBUILD_SHARED_LIBS=OFF, and runs both; the
# static build's program must need none of the libraries at run time; then installs the
# static archives and builds the installed-prefix consumer against them.
set -eu
cmake=$1 cc=$2 cxx=$3 source=$4 work=$5 version=$6
src=$(cd "$(dirname "$0")" && pwd)/subdirectory
rm -rf "$work"
for type in shared static; do
  echo "--- add_subdirectory, $type libraries"
  shared=ON
  [ "$type" = static ] && shared=OFF
  "$cmake" -S "$src" -B "$work/$type" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCUMULON_SOURCE_DIR="$source" -DEXPECTED_VERSION="$version" \
    -DBUILD_SHARED_LIBS=$shared > "$work-$type-cmake.log"
  "$cmake" --build "$work/$type" --target consumer -j 4 > "$work-$type-build.log"
  "$work/$type/consumer"
  needed=$(readelf -d "$work/$type/consumer" | grep NEEDED || true)
  case "$type:$needed" in
    static:*libcumulon*|static:*libsmoothel*|static:*libsqpe*)
      echo "FAIL: the static build's consumer needs a shared library:"; echo "$needed"; exit 1 ;;
    shared:*libcumulon*libsmoothel*|shared:*libsmoothel*libcumulon*) ;;
    shared:*) echo "FAIL: the shared build's consumer does not load the libraries:"; echo "$needed"; exit 1 ;;
  esac
done
# The static archives installed: the installed-prefix consumer links them too (the CMake
# package, and pkg-config --static).
sh "$(dirname "$0")/check_install.sh" "$cmake" "$cc" "$work/static/cumulon" "$work/static-install" \
  "$version" STATIC
echo "add_subdirectory consumers link cumulon::cumulon, cumulon::smoothel, cumulon::sqpe"
