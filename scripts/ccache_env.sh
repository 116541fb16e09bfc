# Sourced by the build and test scripts: compiler-cache settings that let a
# fresh clone in another folder reuse what an earlier build compiled (paths
# below the repository are hashed relative to it), and let precompiled
# headers be cached.
if command -v ccache >/dev/null; then
  CCACHE_BASEDIR=$(pwd -P)
  CCACHE_NOHASHDIR=true
  CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_SLOPPINESS
fi
