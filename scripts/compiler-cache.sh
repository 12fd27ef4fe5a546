# Sourced by the build scripts (scripts/run, scripts/test, scripts/fuzz):
# sets `compiler_cache` to the CMake arguments that put ccache (which
# scripts/install-deps brings) in front of the compilers, and lets every
# build folder of every clone share its cache. The compile commands name
# files below the checkout and the build folder by absolute path; with the
# checkout as the base folder they are hashed relative to the build folder,
# which lies at the same depth in each clone, and the build folder itself is
# left out of the hash. A second clone, or the tests' build beside the
# program's, then compiles only what differs. The debug information of an
# object taken from the cache names the folder it was first built in.
#   root       the checkout (set by the script that sources this)
compiler_cache=()
if command -v ccache >/dev/null; then
    compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    # The sanitised, fuzzing and optimised builds together hold some 5 GB.
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
    # Precompiled headers (the tests share one) are cached too: the macros
    # they define and their time stamps are part of what is hashed.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi
