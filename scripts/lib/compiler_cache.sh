# Sourced by the build scripts: sets `compiler_cache` to the CMake arguments that make ccache
# the compiler launcher, when it is installed and the caller has not named a launcher of its
# own (CMAKE_CXX_COMPILER_LAUNCHER in the environment, which CMake reads itself). CI's figures
# hold without it: a fresh clone on a fresh machine has nothing cached.
compiler_cache=()
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  compiler_cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Units built with a precompiled header are cached only when ccache may overlook the
# header's own defines and time stamps.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
