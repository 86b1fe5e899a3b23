#!/usr/bin/env bash
# Builds the Debian package from the build folder (first argument) and checks
# it as an IT helper would meet it: its contents, lintian, the desktop entry
# and metainfo, and the unpacked program starting in a temporary root.
set -euo pipefail
build="$1"
cd "$build"
rm -f shouju_*.deb
cpack -G DEB >/dev/null
deb=$(ls shouju_*.deb)
echo "package: $deb"

listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/shouju ./usr/libexec/shouju/shouju-access-reader ./usr/share/applications/shouju.desktop \
            ./usr/share/icons/hicolor/scalable/apps/shouju.svg \
            ./usr/share/metainfo/io.github.shouju.shouju.metainfo.xml \
            ./usr/share/man/man1/shouju.1.gz ./usr/share/doc/shouju/copyright; do
  grep -q " $path\$" <<<"$listing" || { echo "missing from the package: $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6sql6-sqlite libqt6widgets6 libmdb3 fonts-arphic-uming qt6-translations-l10n; do
  grep -q "$dep" <<<"$depends" || { echo "not among the dependencies: $dep"; exit 1; }
done

# lintian: no error and no warning (informational tags are printed, not failed on).
lintian --allow-root --fail-on error,warning -I "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/shouju.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.shouju.shouju.metainfo.xml"
man -l "$root/usr/share/man/man1/shouju.1.gz" >/dev/null

export QT_QPA_PLATFORM=offscreen
"$root/usr/bin/shouju" --version | grep -q "shouju 1\." || { echo "--version does not answer"; exit 1; }

# A first start with --data-dir creates its files (the window is ended after a few seconds).
data="$root/office"
status=0
timeout 5 "$root/usr/bin/shouju" --data-dir "$data" >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || { echo "the program ended on its own ($status) instead of showing its window"; exit 1; }
for f in ysu.dat 设置.ini 数据备份 图片; do
  [ -e "$data/$f" ] || { echo "a first start did not create $f"; exit 1; }
done

# Run from /usr/bin, the program keeps its data in the per-user folder.
home="$root/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME="" "$root/usr/bin/shouju" --backup
[ -f "$home/.local/share/shouju/ysu.dat" ] || { echo "the per-user data folder was not used"; exit 1; }
[ ! -e "$root/usr/bin/ysu.dat" ] || { echo "data was written beside the program"; exit 1; }
echo "package checks passed"
