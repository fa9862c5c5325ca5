#!/usr/bin/env bash
# What the installed tree gives the system beyond programs and libraries: the
# manual pages, the bash completions, and the exporter's systemd unit with its
# options file, which systemd-analyze verifies as it would load it (this needs
# no running systemd: it works in a chroot too).
#
#   system_files_test.sh PREFIX
set -euo pipefail

fail() { echo "system_files_test: $*" >&2; exit 1; }

prefix=$1
for page in ktsim ktstat Tarnwick Quillon; do
    [[ -s $prefix/share/man/man1/$page.1 ]] || fail "share/man/man1/$page.1 was not installed"
done
for tool in ktsim ktstat; do
    [[ -s $prefix/share/bash-completion/completions/$tool ]] \
        || fail "share/bash-completion/completions/$tool was not installed"
done

unit=$prefix/lib/systemd/system/kt-exporter.service
defaults=$prefix/etc/default/kt-exporter
[[ -f $unit ]] || fail "lib/systemd/system/kt-exporter.service was not installed"
[[ -f $defaults ]] || fail "etc/default/kt-exporter was not installed"
grep -qx "ExecStart=$prefix/bin/ktstat export --listen \${KT_EXPORTER_LISTEN} \$KT_EXPORTER_OPTIONS" \
    "$unit" || fail "the unit does not start the installed ktstat: $(grep ExecStart= "$unit")"
grep -qx "EnvironmentFile=-$defaults" "$unit" || fail "the unit does not read $defaults"
grep -qx "Environment=KT_EXPORTER_LISTEN=127.0.0.1:9477" "$unit" \
    || fail "the exporter does not listen on loopback by default"
for setting in DynamicUser=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
               NoNewPrivileges=yes StateDirectory=kt-exporter; do
    grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done

# Any complaint (an unknown setting, a value it cannot parse, a program or
# manual page it cannot find) is a failure, even where systemd carries on.
verified=$(MANPATH=$prefix/share/man systemd-analyze verify "$unit" 2>&1) \
    || fail "systemd-analyze verify failed: $verified"
[[ -z $verified ]] || fail "systemd-analyze verify complains: $verified"

# The hardening as systemd rates it, from 0 (exposed to nothing) to 10.
exposure=$(systemd-analyze security --offline=yes "$unit" 2>&1 \
           | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
[[ -n $exposure ]] || fail "systemd-analyze security gave no exposure level"
awk -v e="$exposure" 'BEGIN { exit !(e <= 1.5) }' \
    || fail "the unit's exposure level is $exposure, above 1.5"
echo "system_files_test: the unit verifies; exposure level $exposure"
