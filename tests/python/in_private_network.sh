#!/bin/sh
# Runs a command in a network namespace of its own whose loopback device also
# holds 192.0.2.1, an address outside 127.0.0.0/8: the panel's tests serve on
# it to see what a panel on another address does, and nothing they send can
# leave the namespace. Root makes the namespace directly; anyone else through
# a user namespace. Where neither is allowed the command runs as it is, and
# the tests that need the address skip, saying why.
setup='ip link set lo up && ip addr add 192.0.2.1/32 dev lo && exec "$0" "$@"'
if [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
    exec unshare --net sh -c "$setup" "$@"
elif unshare --map-root-user --net true 2>/dev/null; then
    exec unshare --map-root-user --net sh -c "$setup" "$@"
fi
echo "in_private_network.sh: no network namespace can be made here; running without" >&2
exec "$@"
