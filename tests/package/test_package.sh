#!/bin/sh
# Builds the Debian package from the build folder given, checks what it
# holds and declares, unpacks it into a scratch root and runs the installed
# program's --version and --help.
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$build"
cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/glintwell_"$version"_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no glintwell_${version}_*.deb was made"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/glintwell \
            ./usr/share/applications/glintwell.desktop \
            ./usr/share/icons/hicolor/scalable/apps/glintwell.svg \
            ./usr/share/icons/hicolor/16x16/apps/glintwell.png \
            ./usr/share/icons/hicolor/48x48/apps/glintwell.png \
            ./usr/share/icons/hicolor/256x256/apps/glintwell.png \
            ./usr/share/man/man1/glintwell.1.gz; do
  echo "$contents" | grep -q " $path\$" || fail "the package lacks $path"
done
echo "$contents" | grep -q "starsim\|glintwell-bench\|test_" && fail "the package holds a test or tool"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6network6 libqt6printsupport6 libqt6gui6 libx11-6 libxcb1 libxcb-shm0 \
               libxcb-damage0 libxcb-xinput0 \
               libcfitsio qt6-image-formats-plugins; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "wrong version"

dpkg-deb -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/glintwell" --version)" = "glintwell $version" ] || fail "--version"
"$work/root/usr/bin/glintwell" --help | grep -q "Usage: glintwell" || fail "--help"
"$work/root/usr/bin/glintwell" measure --help | grep -q "Exit status" || fail "measure --help"
zcat "$work/root/usr/share/man/man1/glintwell.1.gz" | grep -q "^.SH NAME" || fail "man page"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/glintwell.desktop" || fail "desktop entry"
fi
echo "package $(basename "$deb") is sound"
