#!/usr/bin/env bash
# The README's `make install PREFIX=…` and `make deb`, run literally in a copy of
# the sources in which nothing was built before (what a fresh clone holds,
# working-tree changes included). Then what they produced is checked the way a
# distribution would: the manual page, the AppStream entry, the desktop entry
# and lintian on the package. No command may print a warning.
#   fresh_clone_install.sh SOURCE_DIR WORK_DIR JOBS
set -euo pipefail
source_dir=$1 work=$2 jobs=$3

rm -rf "$work"
mkdir -p "$work/clone"
clone=$work/clone prefix=$work/prefix
trap 'rm -rf "$work"' EXIT
# The compiler cache serves every copy of this tree, wherever it lies.
export CCACHE_BASEDIR=$clone
# A `make test` around this passes its own variables down; the commands run as a user types them.
unset MAKEFLAGS MFLAGS MAKELEVEL

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  (cd "$source_dir" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
  (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$clone"

timed() {
  local name=$1
  shift
  local start=$SECONDS
  if ! (cd "$clone" && "$@") >"$work/$name.log" 2>&1; then
    cat "$work/$name.log"
    echo "FAIL: $* failed"
    exit 1
  fi
  echo "$*: $((SECONDS - start)) s"
  if grep -i 'warning' "$work/$name.log"; then fail "$* printed warnings"; fi
}
timed install make install PREFIX="$prefix" JOBS="$jobs"
timed deb make deb JOBS="$jobs"
# The rest of the optimised build, tests included: the optimiser finds what
# the sanitizer build does not.
timed everything cmake --build build-run -j "$jobs"

share=$prefix/share
for f in bin/tilewick share/applications/tilewick.desktop share/man/man1/tilewick.1.gz \
         share/metainfo/io.tilewick.Tilewick.metainfo.xml share/dbus-1/services/io.tilewick.Tilewick.service \
         share/doc/tilewick/copyright share/doc/tilewick/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "make install left out $f"
done

# Every flag of --help is in the manual page, and so are the README's Using it
# parts: dragging, hotkeys, URLs, flags and files.
help=$("$prefix/bin/tilewick" --help)
manual=$(MANWIDTH=200 man -l -P cat "$share/man/man1/tilewick.1.gz" 2>&1)
for flag in $(grep -oE '^  --?[a-z-]+' <<<"$help"); do
  grep -qe "$flag" <<<"$manual" || fail "the manual page lacks $flag"
done
for section in FILES '~/.config/Tilewick/config.json' 'tilewick://snap/ZONE' Dragging 'Alt+Super+T' \
               'exit status 2'; do
  grep -qF "$section" <<<"$manual" || fail "the manual page lacks $section"
done

# With the network: every URL in it must resolve.
appstreamcli validate --explain "$share/metainfo/io.tilewick.Tilewick.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"
version=$("$prefix/bin/tilewick" --version | cut -d' ' -f2)
grep -q "<release version=\"$version\"" "$share/metainfo/io.tilewick.Tilewick.metainfo.xml" ||
  fail "the metainfo's release is not $version"
# The screenshots, where a web site is configured, are the pictures the tests
# take into docs/.
for image in $(sed -nE 's|.*<image[^>]*>[^<]*/docs/([^<]+)</image>.*|\1|p' "$share/metainfo/io.tilewick.Tilewick.metainfo.xml"); do
  [ -f "$clone/docs/$image" ] || fail "the metainfo shows docs/$image, which is not in docs/"
done
desktop-file-validate "$share/applications/tilewick.desktop" || fail "desktop-file-validate rejects the entry"

package=$(ls "$clone"/build-run/tilewick_*.deb)
contents=$(dpkg-deb -c "$package")
grep -q ' ./usr/share/man/man1/tilewick.1.gz$' <<<"$contents" || fail "the package has no manual page"
# The warnings the README names as deliberate are the only ones allowed.
allowed=$(sed -n '/<!-- lintian: allowed warnings -->/,/<!-- lintian end -->/p' "$source_dir/README.md" |
  sed -nE 's/^- `([a-z0-9-]+)`.*/\1/p')
lintian --no-cfg --display-level '>=warning' "$package" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
while read -r severity _ tag _; do
  case "$severity" in
    E:) fail "lintian error $tag" ;;
    W:) grep -qx "$tag" <<<"$allowed" || fail "lintian warning $tag is not among the README's" ;;
  esac
done <"$work/lintian.log"

[ "$failures" -eq 0 ] || exit 1
echo "fresh clone: install, package and their checks pass"
