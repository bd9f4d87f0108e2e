#!/bin/sh
# wine_run.sh PREFIX DLL_DIRS PROGRAM [ARGS...]
# The test emulator of the win32 build (see toolchain-i686-w64-mingw32.cmake): runs a Windows
# program under wine in the build's own prefix, headless and without prompts, so it works the
# same on a developer's machine, in CI and as root.
#   PREFIX    the wine prefix, under the build directory; made on first use
#   DLL_DIRS  colon-separated directories holding the project's DLLs: wine's PATH for the
#             program, as the run path is for a Linux build tree (a host that loads a DLL by
#             full path still finds that DLL's own imports next to it first)
set -eu
prefix=$1
dll_dirs=$2
shift 2

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko: without them wineboot asks nothing and downloads nothing.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# The first start makes the prefix. Tests run in parallel, so one of them makes it under a
# lock while the others wait; a prefix left half-made by an interrupted start is made anew.
if [ ! -e "$prefix.ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  flock "$prefix.lock" sh -c '
    set -eu
    if [ ! -e "$1.ready" ]; then
      rm -rf "$1"
      timeout 150 wine wineboot --init </dev/null >"$1.log" 2>&1
      timeout 60 wineserver --wait || true
      [ -e "$1/system.reg" ] || { echo "wineboot did not make $1; see $1.log" >&2; exit 1; }
      touch "$1.ready"
    fi' sh "$prefix"
fi

winepath=""
old_ifs=$IFS
IFS=:
for dir in $dll_dirs; do
  # The prefix maps drive Z: to /.
  winepath="$winepath${winepath:+;}Z:$(printf '%s' "$dir" | tr / '\\')"
done
IFS=$old_ifs
export WINEPATH="$winepath"

exec wine "$@"
