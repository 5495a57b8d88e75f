#!/bin/bash
# Makes the Debian package of this build with cpack, in a scratch folder, and
# checks its control fields and its file list.
#   check_deb.sh CPACK_CONFIG VERSION
# Exit 77 (skipped) when dpkg-deb or dpkg-shlibdeps is missing and CI is not
# set.
set -u
config=$1 version=$2
missing=()
for t in dpkg-deb dpkg-shlibdeps dpkg; do
  command -v "$t" >/dev/null 2>&1 || missing+=("$t")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]} (apt-get install -y dpkg-dev)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

work=$(mktemp -d)
build=$(dirname "$config")
# Every install, cpack's too, writes the build's install_manifest.txt: the one
# of an earlier `cmake --install` is put back, so that it still lists what
# that install put where.
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$work/install_manifest.txt"
restore_manifest() {
  if [ -e "$work/install_manifest.txt" ]; then
    cp -p "$work/install_manifest.txt" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$work"
}
trap restore_manifest EXIT

if ! cpack --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
deb=$work/out/quorvane_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  ls "$work/out"
  echo "FAIL: no package named quorvane_${version}_${arch}.deb"
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
version_pattern=${version//./[.]}
# One row a field: name, then an extended regular expression that its value
# (its first line: the description's summary) matches.
while read -r name pattern; do
  value=$(field "$name" | head -n 1)
  [[ $value =~ $pattern ]] || fail "$name is '$value', expected /$pattern/"
done <<FIELDS
Package ^quorvane$
Version ^${version_pattern}$
Architecture ^${arch}$
Section ^video$
Priority ^optional$
Maintainer ^[^<]+<[^>]+@[^>]+>$
Homepage ^https://
Description ^[a-z].*[^.]$
FIELDS

# Depends: the libraries' packages (from dpkg-shlibdeps) and what Qt loads at
# run time (libudfread0 reads images); Recommends: Qt's translations, xdg-open and
# genisoimage.
depends=$(field Depends)
recommends=$(field Recommends)
for package in libmpeg2-4 libudfread0 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6 \
               qt6-qpa-plugins fonts-urw-base35; do
  [[ ", $depends," =~ [\ \|]"$package"[\ ,] ]] || fail "Depends lacks $package: $depends"
done
for package in qt6-translations-l10n xdg-utils genisoimage; do
  [[ ", $recommends," =~ \ "$package"[\ ,] ]] || fail "Recommends lacks $package: $recommends"
done

# The file list: both programs and nothing else in usr/bin, the manual pages,
# the manual, the desktop entry and the icon; no test, benchmark or fuzz
# program and no library.
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/quorvane /usr/bin/quorvane-cli \
            /usr/share/man/man1/quorvane.1.gz /usr/share/man/man1/quorvane-cli.1.gz \
            /usr/share/doc/quorvane/UserManual.pdf /usr/share/applications/quorvane.desktop \
            /usr/share/icons/hicolor/48x48/apps/quorvane.png \
            /usr/share/icons/hicolor/scalable/apps/quorvane.svg; do
  grep -qx "$path" <<<"$files" || fail "the package lacks $path"
done
unexpected=$({
  grep -E '^/usr/bin/.' <<<"$files" | grep -vxE '/usr/bin/quorvane(-cli)?'
  grep -iE 'test|fuzz|bench|gtest|\.a$|\.so' <<<"$files"
} | sort -u | tr '\n' ' ')
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"
unprefixed=$(grep -vE '^/usr(/|$)' <<<"$files")
[ -z "$unprefixed" ] || fail "files outside /usr: $unprefixed"

# The manual pages name the manual where the package puts it.
dpkg-deb -x "$deb" "$work/root"
for page in quorvane quorvane-cli; do
  text=$(gzip -dc "$work/root/usr/share/man/man1/$page.1.gz")
  grep -q '/usr/share/doc/quorvane/UserManual\.pdf' <<<"$text" ||
    fail "$page.1 does not name /usr/share/doc/quorvane/UserManual.pdf"
  grep -q '@QUORVANE' <<<"$text" && fail "$page.1 has an unfilled @QUORVANE...@"
done
# The programs are stripped: no debugging sections in the package.
for program in quorvane quorvane-cli; do
  if readelf -S "$work/root/usr/bin/$program" | grep -q '\.debug_info'; then
    fail "$program carries debugging information"
  fi
done

if [ $failures -gt 0 ]; then
  dpkg-deb -I "$deb"
  exit 1
fi
echo "package $(basename "$deb"): control fields and file list as expected"
