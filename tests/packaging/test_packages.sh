#!/usr/bin/env bash
# The Debian packages as a new user meets them: installed with apt-get into a
# brand-new Debian 12 root (debootstrap, minbase), used there, then purged.
#
#   tests/packaging/test_packages.sh DEB_DIR
#
# In the root it runs ktstat, makes a simulated machine with ktsim and
# changes its genlock mode (the change must be whole: exit 0, the cleanup
# program run), builds a C consumer with pkg-config and with CMake, and
# imports kt with the system's Python. Then it purges the packages and what
# they pulled in, and checks that the root's files are those it had before,
# but for the user's own simulated machine. Needs root (chroot, mount).
# The base root is built once and kept in /tmp/kt-packages/base.tar.
set -euo pipefail
started=$SECONDS
here=$(cd "$(dirname "$0")" && pwd)
debs=$(cd "${1:?usage: test_packages.sh DEB_DIR}" && pwd)
work=/tmp/kt-packages
base=$work/base.tar

fail() { echo "test_packages: FAILED: $*" >&2; exit 1; }
say() { echo "test_packages: $*" >&2; }

[[ $(id -u) -eq 0 ]] || fail "needs root rights (chroot, mount)"
compgen -G "$debs/*.deb" >/dev/null || fail "no .deb in $debs"

make_base() {
    [[ -f $base ]] && return 0
    mkdir -p "$work"
    # The mirror is the one this machine's own apt sources name.
    local mirror
    mirror=$(awk '/^URIs:/ {print $2; exit} /^deb / {print $2; exit}' \
        /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null || true)
    [[ -n $mirror ]] || fail "no apt mirror found in this machine's apt sources"
    say "building the base root from $mirror (once)"
    rm -rf "$work/base"
    debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 \
        || fail "debootstrap failed: see $work/debootstrap.log"
    tar -C "$work/base" -cf "$base.part" . && mv "$base.part" "$base" && rm -rf "$work/base"
}

make_base
root=$(mktemp -d "$work/root.XXXXXX")
mounted=()
cleanup() {
    local m
    for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
    # Only a root with nothing mounted in it is removed.
    if ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
}
trap cleanup EXIT
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp"
for m in proc dev tmp; do
    case $m in
        proc) mount -t proc proc "$root/proc" ;;
        dev) mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" ;;
        tmp) mount -t tmpfs tmpfs "$root/tmp" ;;
    esac
    mounted+=("$root/$m")
done
mkdir -p "$root/tmp/debs" "$root/tmp/consumer"
cp "$debs"/*.deb "$root/tmp/debs/"
cp "$here/../install/consumer/consumer.c" "$here/../install/consumer/CMakeLists.txt" \
    "$root/tmp/consumer/"

in_root() { # script
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -euo pipefail -c "$1"
}

# The root's files, but for what only apt, dpkg and the run itself keep.
files() {
    in_root "find / -xdev \\( -path /proc -o -path /dev -o -path /tmp -o -path /var/lib/apt \\
                 -o -path /var/lib/dpkg -o -path /var/cache -o -path /var/log \\) -prune \\
                 -o -print | LC_ALL=C sort"
}

say "installing the consumer's compiler and build tools"
in_root "apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends \
             gcc libc6-dev pkg-config cmake make >/tmp/tools.log 2>&1 || { cat /tmp/tools.log; exit 1; }"
before=$(files)
packages_before=$(in_root "dpkg-query -W -f='\${Package}\n' | LC_ALL=C sort")

say "installing $(cd "$debs" && echo *.deb)"
in_root "apt-get install -y -q ./tmp/debs/*.deb >/tmp/install.log 2>&1 || { cat /tmp/install.log; exit 1; }"

say "a machine ktsim made, ktstat, and a genlock change"
in_root "ktsim init --preset 720q >/dev/null" || fail "ktsim init failed"
in_root "ktstat >/dev/null" || fail "ktstat failed"
link=$(in_root "readlink '/root/.local/state/ktsim/Program Files/Brenmoor/Corvalt/ktControl/Server/Tarnwick.exe'") \
    || fail "the new machine has no cleanup program"
[[ $link == /usr/bin/Tarnwick ]] || fail "the new machine's cleanup program is $link"
rc=0
out=$(in_root "ktstat set genlock slave" 2>&1) || rc=$?
[[ $rc -eq 0 ]] || fail "ktstat set genlock slave exited $rc: $out"
mode=$(in_root "ktstat --query sync.genlock_mode --format csv,noheader") || fail "ktstat --query failed"
[[ $mode == slave ]] || fail "the genlock mode is '$mode' after the change"

say "a C consumer built with pkg-config and with CMake"
expected="device 0x508 with 4 chips; video processor present"
out=$(in_root "cd /tmp/consumer && cc -Wall -Wextra -Werror -o by-pkgconfig consumer.c \
                   \$(pkg-config --cflags --libs zant obx) && KTSIM_HOME=/tmp/home1 ./by-pkgconfig") \
    || fail "the pkg-config consumer failed: $out"
[[ $out == "$expected" ]] || fail "the pkg-config consumer printed '$out'"
out=$(in_root "cd /tmp/consumer && cmake -S . -B build >/dev/null && cmake --build build >/dev/null \
                   && KTSIM_HOME=/tmp/home2 build/consumer") || fail "the CMake consumer failed: $out"
[[ $out == "$expected" ]] || fail "the CMake consumer printed '$out'"

say "kt with the system's Python"
out=$(in_root "cd /tmp && KTSIM_HOME=/tmp/home3 /usr/bin/python3 -c \
    'import kt, _zant, _obx; print(kt.__file__, _zant.__file__.startswith(\"/usr/lib/python3/dist-packages/\"))'") \
    || fail "importing kt failed: $out"
[[ $out == "/usr/lib/python3/dist-packages/kt/__init__.py True" ]] || fail "python3 imports '$out'"

say "purging the packages and what they pulled in"
packages=$(for deb in "$debs"/*.deb; do dpkg-deb -f "$deb" Package; done | tr '\n' ' ')
in_root "apt-get purge -y -q $packages >/dev/null && apt-get autoremove --purge -y -q >/dev/null"
# What the install brought in and a package of the base still recommends
# (autoremove keeps it) goes too: it came with these packages.
brought=$(comm -13 <(echo "$packages_before") \
    <(in_root "dpkg-query -W -f='\${Package}\n' | LC_ALL=C sort") | tr '\n' ' ')
[[ -z ${brought// /} ]] || in_root "apt-get purge -y -q $brought >/dev/null"
after=$(files)
# Only the user's own simulated machine may stay: the default home.
left=$(comm -13 <(echo "$before") <(echo "$after") | grep -v '^/root/\.local\(/state\(/ktsim\(/.*\)\?\)\?\)\?$' || true)
gone=$(comm -23 <(echo "$before") <(echo "$after"))
[[ -z $left ]] || fail "left behind after the purge: $(head -20 <<<"$left")"
[[ -z $gone ]] || fail "removed by the purge though there before: $(head -20 <<<"$gone")"
in_root "test -f /root/.local/state/ktsim/machine.json" || fail "the user's machine was removed"
say "passed in $((SECONDS - started)) s"
