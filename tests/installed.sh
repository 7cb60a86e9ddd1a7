#!/usr/bin/env bash
# installed.sh BUILD_FOLDER PYTHON: installs the build, then uses only what was installed.
set -euo pipefail
examples=$(cd "$(dirname "$0")/../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$1" --prefix "$work/prefix" >/dev/null
cp -r "$examples/cruise-control" "$work/project"
rm -rf "$work/project/.alm"
cd "$work"

# Only the public headers and what they include; none of the internals.
headers=prefix/include/alm
for internal in jobs zi view storage opaque model/Sqlite.h model/DatabaseLock.h model/Database.h \
    artifacts/Schema.h; do
    [[ ! -e $headers/$internal ]] || { echo "An internal header is installed: $internal" >&2; exit 1; }
done

# A program whose own folders have the names of the library's, such as model/Model.h, still gets
# the library's headers: in the example, and in each installed header. They compile without a
# warning, also where they are included as the program's own headers, by -I, and not as a
# system's.
mkdir clash
for name in $(cd "$headers" && find . -name '*.h' | sed 's|^\./||'); do
    mkdir -p "clash/inc/$(dirname "$name")"
    echo "#error The program's own $name was taken for the library's" >"clash/inc/$name"
    echo "#include <alm/$name>" >>clash/Headers.cpp
done
# The handler service that docs/handlers.md shows, run on a project of its own.
sed -n '0,/^```cpp$/d; /^```$/q; p' "$examples/../docs/handlers.md" >clash/Checklists.cpp
cat >clash/ChecklistsMain.cpp <<'END'
#include <alm/foundation/Text.h>
#include <alm/graph/Graph.h>
#include <alm/main/ArtifactService.h>

#include <iostream>

void installChecklists();

int main(int, char** argv) {
    installChecklists();
    const auto service = alm::ArtifactService::get(argv[1]);
    service->reconcile(false);
    service->updateArtifacts();
    for (const auto& requirement : service->getGraph()->getModel().query<alm::Artifact>("vq_req"))
        std::cout << fl::i18n::to_string(requirement.getLabel()) << '\n';
}
END
mkdir checklists
echo '{}' >checklists/alm-project.json
printf 'R1 Brake gently\nR2 Hold the set speed\n' >checklists/cruise.checklist

cat >clash/CMakeLists.txt <<END
cmake_minimum_required(VERSION 3.25)
project(clash LANGUAGES CXX)
set(CMAKE_NO_SYSTEM_FROM_IMPORTED ON)
add_compile_options(-Wall -Wextra -Wshadow -Wpedantic -Werror)
find_package(alm REQUIRED)
include_directories(BEFORE inc)
add_subdirectory("$examples/native" native)
add_library(headers OBJECT Headers.cpp)
target_link_libraries(headers PRIVATE alm::artifact_service alm::handlers)
add_executable(checklists Checklists.cpp ChecklistsMain.cpp)
target_link_libraries(checklists PRIVATE alm::artifact_service)
END
cmake -S clash -B build -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
cmake --build build
build/native/traces project | tee traces.txt
grep -q '<- ' traces.txt
build/checklists checklists | tee requirements.txt
diff - requirements.txt <<<$'Brake gently\nHold the set speed'

# The program depends on the libraries by the soname of the package's major and minor version,
# and each library carries the package's whole version in its file name.
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' $(find prefix -name almConfigVersion.cmake))
needed=$(readelf -d build/native/traces)
for name in platform artifact_service; do
    soname=libalm_$name.so.${version%.*}
    grep -qF "Shared library: [$soname]" <<<"$needed"
    library=$(find prefix -name "libalm_$name.so.$version")
    grep -qF "Library soname: [$soname]" <<<"$(readelf -d "$library")"
done

package=$(find prefix -name __main__.py)
PYTHONPATH=${package%/alm/__main__.py} "$2" -m alm project | tee tree.txt
grep -q 'Untraced' tree.txt

# The README shows the example's source, not a copy that has drifted from it.
sed -n '/^```cpp$/,/^```$/{/^```/!p}' "$examples/../README.md" | diff - "$examples/native/Traces.cpp"
