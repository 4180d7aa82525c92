# Sourced by test.sh and run.sh (ROOT and BUILD_DIR set): the build folder
# sees the checkout through a link of its own, and the compiler cache is
# told to take every path inside the build folder relative to it.
# Every compile command then names the same relative paths, in the build
# folder inside the clone (the default) as in one anywhere else (BUILD_DIR),
# so clones, worktrees and build folders share the cache's entries (and the
# warnings it keeps name the paths of whoever reads them).
# Leaves: BUILD_DIR absolute, SOURCE_LINK (configure with cmake -S it), the
# cache's settings exported.
mkdir -p "$BUILD_DIR"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
# One letter: the compiler cache takes the shortest of the relative paths
# that lead to a file, and "s/..." is shorter than any path that leaves the
# build folder ("../...").
# (The clone by its own path: a script started through the link, as the
# tests start run.sh, must not point the link at itself.)
SOURCE_LINK="$BUILD_DIR/s"
CLONE=$(cd "$ROOT" && pwd -P)
[ "$(readlink "$SOURCE_LINK" 2>/dev/null)" = "$CLONE" ] || ln -sfn "$CLONE" "$SOURCE_LINK"
# A build folder configured from the checkout itself, as before, is
# configured anew (its objects come from the cache).
if [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
   ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$SOURCE_LINK" "$BUILD_DIR/CMakeCache.txt"; then
  rm -rf "$BUILD_DIR/CMakeCache.txt" "$BUILD_DIR/CMakeFiles" "$BUILD_DIR/build.ninja"
fi
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/tovani-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$BUILD_DIR} CCACHE_NOHASHDIR=1
# A compile the cache has not seen is hashed by the headers the compiler
# reports it read (its -MD list), not by a run of the preprocessor before
# the compile: a build from an empty cache runs each compile once.
export CCACHE_DEPEND=1
