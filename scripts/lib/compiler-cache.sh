# shellcheck shell=bash
# Sourced by the scripts that build: when ccache is installed, CMake runs every compiler through
# it (read when a build tree is first configured), so that a fresh clone, or a build tree made
# again, compiles only what changed. A launcher set already is left as it is. Paths below the
# clone are hashed relative to it, so that a second clone in another folder finds the objects
# the first one compiled.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
fi
