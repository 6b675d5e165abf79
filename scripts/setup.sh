# Sourced by scripts/test and scripts/demo: installs what the build needs.
# Debian packages are installed only when missing (as root, or through sudo).

tl_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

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
    cmake --build "$tl_root/build/$name" -j "$(nproc)" --target "${targets[@]}"
  else
    cmake --build "$tl_root/build/$name" -j "$(nproc)"
  fi
}

# The optimised build with assertions kept.
tl_release_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g")
