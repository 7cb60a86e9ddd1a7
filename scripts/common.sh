# Shared by the scripts: goes to the repository's root, installs what is missing, builds a preset.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(
    g++ cmake ninja-build ccache clang-format git
    libboost-dev nlohmann-json3-dev libsqlite3-dev libssl-dev libicu-dev
    python3 python3-dev pybind11-dev python3-pytest
    libgtest-dev libgmock-dev libbenchmark-dev
)

install_packages() {
    local missing=() package
    for package in "${packages[@]}"; do
        [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    local as_root=()
    ((EUID == 0)) || as_root=(sudo)
    echo "Installing ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build PRESET [TARGET...]
build() {
    local preset=$1
    shift
    [[ -f build/$preset/build.ninja ]] || cmake --preset "$preset" --log-level=WARNING
    cmake --build --preset "$preset" ${1:+--target "$@"}
}

cpp_sources() {
    find platform src handlers host tests bench examples \( -name '*.h' -o -name '*.cpp' \) \
        2>/dev/null || true
}
