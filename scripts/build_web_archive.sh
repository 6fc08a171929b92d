#!/usr/bin/env bash
# Builds libarchive for the web page: static WebAssembly libraries of
# libarchive, zlib, bzip2 and liblzma, compiled with emscripten from Debian
# bookworm's source packages, into OUT (build/web-deps by default):
# OUT/lib/*.a and OUT/include/.
#
# The sources come through `apt-get source` over a sources list of our own in
# OUT/apt (the machine's apt set-up is neither read nor changed), and each
# .dsc's signature is checked against debian-keyring before it is unpacked.
# OUT/versions names the source versions built; when no newer version of any
# of them downloads, nothing is built. Without network, what is built is
# kept.
#
# usage: bash scripts/build_web_archive.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-build/web-deps}")
sources=(libarchive zlib bzip2 xz-utils)
apt_dir=$out/apt
src_dir=$out/src
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/sources.list.d/bookworm-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o Dir::State::status=/dev/null -o Debug::NoLocking=1 -o APT::Sandbox::User=root)

if ! apt-get "${apt_options[@]}" -qq update; then
    if [ -s "$out/versions" ]; then
        echo "build_web_archive.sh: cannot reach Debian's archive; keeping $(tr '\n' ' ' <"$out/versions")" >&2
        exit 0
    fi
    echo "build_web_archive.sh: cannot fetch the source index from deb.debian.org" >&2
    exit 1
fi
# Each package's versions in the index, newest first. A mirror may list a
# version it does not hold yet: the newest one that downloads is built.
offered=$(for s in "${sources[@]}"; do
    echo "$s" $(apt-cache "${apt_options[@]}" showsrc --only-source "$s" | sed -n 's/^Version: //p' | sort -Vru)
done)

# Downloads the source package NAME into the current folder in the newest
# of VERSIONS (newest first) that the mirror holds, trying none from STOP on;
# prints the version downloaded, or nothing.
download_newest() {  # download_newest NAME STOP VERSION...
    local name=$1 stop=$2 version
    shift 2
    for version in "$@"; do
        [ "$version" != "$stop" ] || return 0
        if apt-get "${apt_options[@]}" -qq source --download-only "$name=$version" >/dev/null 2>&1; then
            echo "$version"
            return 0
        fi
        echo "build_web_archive.sh: $name $version is listed but does not download" >&2
    done
}

# Up to date: every package is built, and no newer version of it downloads.
up_to_date() {
    [ -s "$out/versions" ] || return 1
    local probe=$out/probe name versions built
    rm -rf "$probe"
    mkdir -p "$probe"
    while read -r name versions; do
        built=$(sed -n "s/^$name //p" "$out/versions")
        [ -n "$built" ] || return 1
        [ -z "$(cd "$probe" && download_newest "$name" "$built" $versions)" ] || return 1
    done <<<"$offered"
    rm -rf "$probe"
}
if up_to_date; then
    echo "WebAssembly libarchive is up to date:" $(cat "$out/versions")
    exit 0
fi
rm -rf "$out/versions" "$out/probe"

# Fetch and unpack each source package, its signature verified.
rm -rf "$src_dir"
mkdir -p "$src_dir"
built=
while read -r name versions; do
    fetched=$(cd "$src_dir" && download_newest "$name" "" $versions)
    [ -n "$fetched" ] || { echo "build_web_archive.sh: cannot fetch the source of $name" >&2; exit 1; }
    dpkg-source --require-valid-signature -x "$src_dir/${name}_${fetched#*:}.dsc" "$src_dir/$name" >/dev/null
    built+="$name $fetched"$'\n'
done <<<"$offered"

prefix=$out
jobs=$(nproc)
# Debian's emscripten 3.1.6 runs the configure checks' programs in node; a
# newer node than Debian's makes its loader fetch() the .wasm and fail.
export NODE_OPTIONS=--no-experimental-fetch

mkdir -p "$prefix/lib" "$prefix/include"
(cd "$src_dir/zlib" && emconfigure ./configure --static >/dev/null && emmake make -j "$jobs" libz.a >/dev/null &&
 cp libz.a "$prefix/lib/" && cp zlib.h zconf.h "$prefix/include/")

(cd "$src_dir/bzip2" && emmake make -j "$jobs" libbz2.a CC=emcc AR=emar RANLIB=emranlib >/dev/null &&
 cp libbz2.a "$prefix/lib/" && cp bzlib.h "$prefix/include/")

(cd "$src_dir/xz-utils" && emconfigure ./configure --prefix="$prefix" --disable-shared --enable-static \
     --enable-threads=no --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo \
     --disable-lzma-links --disable-scripts --disable-doc --disable-nls --disable-assembler >/dev/null &&
 emmake make -j "$jobs" -C src/liblzma >/dev/null && emmake make -C src/liblzma install >/dev/null)

# Every optional library off but zlib, bzip2, liblzma and iconv (CP437 names).
mkdir -p "$src_dir/libarchive/build"
(cd "$src_dir/libarchive/build" &&
 emcmake cmake .. -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" \
     -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
     -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ICONV=ON \
     -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_OPENSSL=OFF \
     -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
     -DENABLE_PCREPOSIX=OFF -DENABLE_LibGCC=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_TAR=OFF \
     -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_INSTALL=OFF -DENABLE_WERROR=OFF \
     >configure.log 2>&1 &&
 emmake make -j "$jobs" archive_static >/dev/null) ||
    { echo "build_web_archive.sh: libarchive failed; see $src_dir/libarchive/build" >&2; exit 1; }
cp "$src_dir/libarchive/build/libarchive/libarchive.a" "$prefix/lib/"
cp "$src_dir/libarchive/libarchive/archive.h" "$src_dir/libarchive/libarchive/archive_entry.h" "$prefix/include/"

printf %s "$built" >"$out/versions"
echo "WebAssembly libarchive built in $out:" $built
