#!/usr/bin/env bash
# Checks on fresh Debian root file systems made with debootstrap, the way a
# new user meets the project. Needs root, debootstrap and the Debian mirror
# that apt uses on this machine; takes a few minutes.
#
#   package  the Debian package of BUILD_DIR (default build/release, made
#            with cpack) installs with its dependencies through apt-get and
#            runs `tessarin --version`, `tessarin-headless --version` and the
#            window program on the demo art without a display
#   setup    the README's set-up command (its first sh block) passes in a
#            copy of this work tree, once as root with no sudo installed and
#            once as a user with sudo; after it, as root, the README's
#            package command (cpack, in its Installing section) makes the
#            Debian package
#   tests    the README's test command (its second sh block) passes in a
#            copy of this work tree as root with no sudo installed (long: it
#            is the whole test suite)
#
# usage: bash scripts/check_fresh_debian.sh package [BUILD_DIR] | setup | tests
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
mode=${1:-}
case "$mode" in
    package | setup | tests) ;;
    *)
        echo "usage: bash scripts/check_fresh_debian.sh package [BUILD_DIR] | setup | tests" >&2
        exit 2
        ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "check_fresh_debian.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "check_fresh_debian.sh: apt-get install -y debootstrap" >&2; exit 2; }

. /etc/os-release
suite=$VERSION_CODENAME
# The mirror apt uses here: the first Debian archive named in its sources.
mirror=$(sed -n -e 's/^URIs: *\([^ ]*\/debian\)\/*$/\1/p' -e 's/^deb \(\[[^]]*\] \)\?\([^ ]*\/debian\)\/* .*/\2/p' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d /tmp/tessarin-fresh-XXXXXX)
mounted=()
cleanup() {
    local m
    for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
    # Never remove a tree with a file system still mounted in it.
    if ! grep -q " $work/" /proc/mounts; then rm -rf "$work"; else echo "left $work (still mounted)" >&2; fi
}
trap cleanup EXIT

echo "== debootstrap $suite from $mirror"
debootstrap --variant=minbase "$suite" "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -n 20 "$work/debootstrap.log" >&2
    exit 1
}

# The certificates that Node trusts here (the host's npm trusts this bundle
# too), for Node in the fresh systems: where the registry is reached through
# a proxy that signs with an authority of its own, npm stops at
# SELF_SIGNED_CERT_IN_CHAIN without them. Only Node is given them; the fresh
# system's own certificates stay as Debian installs them.
host_ca=${NODE_EXTRA_CA_CERTS:-/etc/ssl/certs/ca-certificates.crt}
node_ca=()
if [ -r "$host_ca" ]; then node_ca=(NODE_EXTRA_CA_CERTS=/etc/ssl/host-ca-certificates.crt); fi

# root := a fresh copy of the base system, ready for chroot.
new_root() {
    root=$work/$1
    cp -a "$work/base" "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    if [ ${#node_ca[@]} -gt 0 ]; then
        mkdir -p "$root/etc/ssl"
        cp "$host_ca" "$root/etc/ssl/host-ca-certificates.crt"
    fi
    mount -t proc proc "$root/proc"
    mounted+=("$root/proc")
    # Terminals, as a booted system has them (the tests run programs on one).
    mount --bind /dev/pts "$root/dev/pts"
    mounted+=("$root/dev/pts")
    # Shared memory on a tmpfs, as a booted system has it (the browser tests
    # make folders there whose listing order they know).
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mounted+=("$root/dev/shm")
}

in_root() {  # in_root ROOT COMMAND...: runs a command in the fresh system, with a plain environment
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 "${node_ca[@]}" "$@"
}

expect() {  # expect WHAT EXPECTED_TEXT FILE
    if ! grep -qF -- "$2" "$3"; then
        echo "FAIL: $1: no \"$2\" in:" >&2
        cat "$3" >&2
        exit 1
    fi
    echo "ok: $1"
}

if [ "$mode" = package ]; then
    build=${2:-build/release}
    [ -f "$build/CPackConfig.cmake" ] || { echo "no build in $build: cmake --preset release && cmake --build --preset release" >&2; exit 2; }
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 || {
        cat "$work/cpack.log" >&2
        exit 1
    }
    deb=$(ls "$work"/package/*.deb)
    new_root fresh-package
    cp "$deb" "$root/tmp/"
    echo "== apt-get install ./$(basename "$deb") in the fresh system"
    in_root "$root" apt-get update -qq
    in_root "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" \
        >"$work/apt.log" 2>&1 || {
        tail -n 30 "$work/apt.log" >&2
        exit 1
    }
    in_root "$root" tessarin --version >"$work/out" 2>&1
    cat "$work/out"
    expect "tessarin --version" "tessarin " "$work/out"
    in_root "$root" tessarin-headless --version >"$work/out" 2>&1
    expect "tessarin-headless --version" "tessarin-headless " "$work/out"
    status=0
    in_root "$root" sh -c 'cd /usr/share/tessarin/demo && tessarin LOGO.ANS' >"$work/out" 2>&1 || status=$?
    expect "tessarin without a display" "FATAL:VGA not found!" "$work/out"
    [ "$status" -eq 0 ] || { echo "FAIL: exit $status without a display" >&2; exit 1; }
    in_root "$root" man -w tessarin >"$work/out" 2>&1 || true
    echo "package: installed on a fresh $suite and ran"
    exit 0
fi

# The README's Nth sh block of its set-up section, as it stands.
readme_command() {
    awk -v n="$1" '/^## Set-up/ { s = 1 } s && /^```sh$/ { b++; next } /^```$/ { if (b == n) exit } b == n { print }' README.md
}
block=1
[ "$mode" = tests ] && block=2
command=$(readme_command "$block")
[ -n "$command" ] || { echo "no command found in README.md" >&2; exit 1; }
echo "README command: $command"

copy_tree() {  # copy_tree DEST: the work tree's files as git sees them (committed or not)
    mkdir -p "$1"
    git -C "$repo" ls-files -z --cached --others --exclude-standard | (cd "$repo" && xargs -0 cp --parents -t "$1")
}

echo "== as root, no sudo"
new_root fresh-as-root
copy_tree "$root/src/tessarin"
if in_root "$root" sh -c 'command -v sudo' >/dev/null; then echo "FAIL: the fresh system has sudo" >&2; exit 1; fi
status=0
in_root "$root" bash -c "cd /src/tessarin && $command" </dev/null >"$work/root.log" 2>&1 || status=$?
tail -n 5 "$work/root.log"
[ "$status" -eq 0 ] || { echo "FAIL: the command as root exited $status" >&2; tail -n 40 "$work/root.log" >&2; exit 1; }
if [ "$mode" = tests ]; then
    expect "as root: the test command" "All tests passed." "$work/root.log"
    exit 0
fi
expect "as root: the program ran (no display here)" "FATAL:VGA not found!" "$work/root.log"

# The package command of the README's Installing section, after the set-up.
package_command=$(awk '/^## Installing/ { s = 1 } s && /^cpack / { print; exit }' README.md)
[ -n "$package_command" ] || { echo "no cpack command found in README.md" >&2; exit 1; }
echo "README package command: $package_command"
status=0
in_root "$root" bash -c "cd /src/tessarin && $package_command" </dev/null >"$work/package.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the package command exited $status" >&2; tail -n 40 "$work/package.log" >&2; exit 1; }
ls "$root"/src/tessarin/build/package/tessarin_*.deb >/dev/null 2>&1 ||
    { echo "FAIL: the package command made no .deb" >&2; tail -n 40 "$work/package.log" >&2; exit 1; }
echo "ok: as root: the package command made $(basename "$root"/src/tessarin/build/package/tessarin_*.deb)"

echo "== as a user with sudo"
new_root fresh-as-user
in_root "$root" apt-get update -qq
in_root "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sudo >"$work/sudo.log" 2>&1 || {
    tail -n 20 "$work/sudo.log" >&2
    exit 1
}
in_root "$root" useradd -m -s /bin/bash newcomer
echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/newcomer"
chmod 0440 "$root/etc/sudoers.d/newcomer"
copy_tree "$root/home/newcomer/tessarin"
in_root "$root" chown -R newcomer:newcomer /home/newcomer/tessarin
status=0
in_root "$root" su - newcomer -c "cd ~/tessarin && $command" >"$work/user.log" 2>&1 || status=$?
tail -n 5 "$work/user.log"
[ "$status" -eq 0 ] || { echo "FAIL: the set-up command as a user exited $status" >&2; tail -n 40 "$work/user.log" >&2; exit 1; }
expect "as a user: the program ran (no display here)" "FATAL:VGA not found!" "$work/user.log"
echo "setup: the README's set-up command passes on a fresh $suite as root and as a user with sudo"
