#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a user gets: the
# tools, a manual page for each that man formats without a warning, a valid
# desktop entry whose icon and file type are installed too, a file type that
# the MIME database maps .ANS files to, the demo art, the licence and the
# gallery's assets (a site of the demo art made with the installed tool); then
# the Debian package of the same build with the libraries it depends on.
#
# usage: check_install.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    exit 1
}

tools=(tessarin tessarin-headless tessarin-render)
for tool in "${tools[@]}"; do
    [ -x "$prefix/bin/$tool" ] || fail "bin/$tool is not installed"
    page=$prefix/share/man/man1/$tool.1
    if [ ! -f "$page" ]; then
        fail "no manual page for $tool"
        continue
    fi
    text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err")
    [ ! -s "$work/man.err" ] || fail "man warns about $tool.1: $(cat "$work/man.err")"
    head -n 1 <<<"$text" | grep -qi "^${tool}(1)" || fail "$tool.1 is not a section 1 page of $tool"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
        grep -q "^$section\$" <<<"$text" || fail "$tool.1 has no $section section"
    done
    grep -q "^       $tool - " <<<"$text" || fail "$tool.1 does not name $tool in NAME"
    grep -q "TESSARIN $version" <<<"$text" || fail "$tool.1 does not carry version $version"
done

applications=$prefix/share/applications
desktop_validate_log=$work/desktop.log
if ! desktop-file-validate "$applications/tessarin.desktop" >"$desktop_validate_log" 2>&1 ||
    [ -s "$desktop_validate_log" ]; then
    fail "the desktop entry is not valid: $(cat "$desktop_validate_log")"
fi
grep -qx 'Exec=tessarin %f' "$applications/tessarin.desktop" || fail "the desktop entry does not start tessarin with a file"
icon=$(sed -n 's/^Icon=//p' "$applications/tessarin.desktop")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon $icon is not installed"
mime_type=$(sed -n 's/^MimeType=\(.*\);$/\1/p' "$applications/tessarin.desktop")
[ -n "$mime_type" ] || fail "the desktop entry names no file type"

update-mime-database "$prefix/share/mime" 2>"$work/mime.err" || fail "update-mime-database: $(cat "$work/mime.err")"
grep -q ":$mime_type:\*\.ans\(:\|$\)" "$prefix/share/mime/globs2" 2>/dev/null ||
    fail "the MIME database does not map *.ans to $mime_type"
grep -q "^$mime_type text/plain\$" "$prefix/share/mime/subclasses" 2>/dev/null ||
    fail "$mime_type is not a kind of text/plain"

for art in "$source"/demo/*; do
    cmp -s "$art" "$prefix/share/tessarin/demo/$(basename "$art")" ||
        fail "demo art $(basename "$art") is not installed as it is"
done
cmp -s "$source/LICENSE" "$prefix/share/doc/tessarin/copyright" || fail "the licence is not installed"

# The installed exporter finds the gallery's stylesheet and script.
if "$prefix/bin/tessarin-render" --site "$work/site" --jobs 1 "$source/demo" >"$work/site.log" 2>&1; then
    for asset in site.css search.js; do
        cmp -s "$source/hosts/site/assets/$asset" "$work/site/$asset" || fail "the site's $asset is not installed"
    done
else
    fail "tessarin-render --site over the demo art: $(cat "$work/site.log")"
fi

# The Debian package.
if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
    deb=$(echo "$work"/package/tessarin_"$version"_*.deb)
    if [ -f "$deb" ]; then
        depends=$(dpkg-deb -f "$deb" Depends)
        for library in libsdl2-2.0-0 libisal2 libarchive13 libc6; do
            grep -q "\b$library\b" <<<"$depends" || fail "the package does not depend on $library: $depends"
        done
        contents=$(dpkg-deb -c "$deb")
        for path in usr/bin/tessarin usr/bin/tessarin-headless usr/bin/tessarin-render \
            usr/share/man/man1/tessarin.1 usr/share/applications/tessarin.desktop \
            usr/share/mime/packages/tessarin.xml usr/share/tessarin/demo/LOGO.ANS; do
            grep -q " \./$path\$" <<<"$contents" || fail "the package lacks /$path"
        done
    else
        fail "cpack made no tessarin_${version}_*.deb: $(ls "$work/package")"
    fi
else
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install and package: all checks passed"
