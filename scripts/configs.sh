# The CMake configurations of the scripts (sourced, not run): configure_build DIR [SANITIZERS]
# configures DIR as the normal build, or as a sanitizer build (address,undefined or thread).
#
# Every build links with lld, several times faster than ld here. The normal build compiles
# with gcc, each file on its own; the sanitizer builds compile with clang (faster on this
# code, and its warnings are errors too) in unity builds, several files of a target in one
# translation unit. So the tree is held to the warnings of both compilers.
configure_build() {
  local dir=$1 sanitize=${2:-}
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local config=(-G Ninja -DORVET_WERROR=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
    -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
  if [ -n "$sanitize" ]; then
    config+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=ON -DCMAKE_BUILD_TYPE=Debug
      "-DORVET_SANITIZE=$sanitize" -DORVET_BUILD_BENCHMARKS=OFF)
  else
    config+=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DORVET_BUILD_BENCHMARKS=ON)
  fi
  cmake -S "$root" -B "$dir" "${config[@]}" >/dev/null
}
