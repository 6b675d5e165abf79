# Sourced by scripts/test and scripts/demo: installs what the build needs.
# Debian packages are installed only when missing (as root, or through sudo).

tl_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# JOBS: how many compile and test jobs run at once (default: every core).
tl_jobs=${JOBS:-$(nproc)}
if ! [[ $tl_jobs =~ ^[0-9]+$ ]] || [ "$tl_jobs" -lt 1 ]; then
  echo "JOBS must be a whole number of jobs, at least 1 (it is '$tl_jobs')" >&2
  exit 2
fi

tl_install_packages() {
  local needed=()
  local pkg
  for pkg in gsoap libgsoap-dev libpugixml-dev libgtest-dev libbenchmark-dev; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || needed+=("$pkg")
  done
  local cmd
  for cmd in cmake:cmake g++:g++ pkg-config:pkg-config python3:python3 ninja:ninja-build nm:binutils; do
    command -v "${cmd%%:*}" >/dev/null 2>&1 || needed+=("${cmd#*:}")
  done
  [ ${#needed[@]} -eq 0 ] && return 0
  echo "installing: ${needed[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${needed[@]}" ||
    { $sudo apt-get update && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${needed[@]}"; }
}

# tl_build <name> <cmake args...>: configures and builds build/<name>.
# Arguments after --target name the targets to build (default: all).
tl_build() {
  local name=$1
  shift
  local args=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then
      shift
      targets=("$@")
      break
    fi
    args+=("$1")
    shift
  done
  cmake -S "$tl_root" -B "$tl_root/build/$name" -G Ninja "${args[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$tl_root/build/$name" -j "$tl_jobs" --target "${targets[@]}"
  else
    cmake --build "$tl_root/build/$name" -j "$tl_jobs"
  fi
}

# The optimised build with assertions kept.
tl_release_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g")

# The fuzz tree: clang with libFuzzer, every target instrumented (TICKETLINK_FUZZ), no benchmarks;
# builds the fuzz targets and the seed generator only.
tl_fuzz_args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g"
  -DTICKETLINK_FUZZ=ON -DTICKETLINK_BENCH=OFF)
tl_build_fuzz() {
  tl_build fuzz "${tl_fuzz_args[@]}" --target fuzzers
}

# The fuzz targets' names, from fuzz/<name>_fuzz.cpp.
tl_fuzz_targets() {
  local f
  for f in "$tl_root"/fuzz/*_fuzz.cpp; do
    f=${f##*/}
    echo "${f%_fuzz.cpp}"
  done
}

# Whether clang and clang++ are there; otherwise says why not on standard output.
tl_have_clang() {
  local cmd
  for cmd in clang clang++; do
    if ! command -v "$cmd" >/dev/null 2>&1; then
      echo "$cmd not found: the fuzz targets need clang's libFuzzer"
      return 1
    fi
  done
}

# The sanitizers' settings for fuzz runs: stop at the first fault, with a stack.
tl_fuzz_sanitizer_options() {
  export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
}
