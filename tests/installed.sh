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

cmake -S "$examples/native" -B native -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
cmake --build native
native/traces project | tee traces.txt
grep -q '<- ' traces.txt

# The program depends on the libraries by the soname of the package's major and minor version,
# and each library carries the package's whole version in its file name.
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' $(find prefix -name almConfigVersion.cmake))
needed=$(readelf -d native/traces)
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
