#!/usr/bin/env bash
# Boots Debian's kernel in qemu-system-x86_64 (software emulation, -accel tcg) with a busybox
# initramfs and runs the port-access check program inside, as root, against the emulated PC's
# 8254 timer and its parallel port at 0x378 (a null character device behind it: no cable).
#   1. direct I/O: ioperm, in/out instructions, TimerStart, DelayTicks(29829) timed against
#      CLOCK_MONOTONIC, DetectCable, TimerStop;
#   2. a start as through sudo (SUDO_UID and SUDO_GID of a user in group lp): the ports taken
#      as root, then the process is that user for good, the ports still working, the user's
#      home in the environment;
#   3. installed set-user-ID root and with the file capability CAP_SYS_RAWIO, each started by
#      user 1000 without groups: the ports taken, then no privilege left (/proc/self/status);
#   4. the kernel's parallel-port driver loaded (parport, parport_pc, ppdev), the same checks
#      through /dev/parport0 and the host-clock timer model, and a second claim of the held
#      port, which must give up rather than wait.
#
# Choice of binary: Debian ships no static Qt, and the link code uses QtCore (QString). The
# check program is therefore built normally and copied into the initramfs together with every
# library ldd lists and the dynamic loader; busybox comes from busybox-static.
#
#   4. when varnex-cli is given: the command-line programmer in the guest, as root with direct
#      I/O (no cable: status 1 and the message), as a user without any access (status 3 and
#      the reason), and as a user in group lp through ppdev (no cable: status 1).
#
# Usage: run-emulated-pc.sh <check program> <work folder> [varnex-cli]
# Exit status 0 only when every expected line came out of the guest; any failure, a missing
# line or the hard time-out exits non-zero. The guest's tree and initramfs (about 100 MB) are
# removed on every way out; the console log stays in the work folder.
set -euo pipefail

program=${1:?usage: run-emulated-pc.sh <check program> <work folder>}
work=${2:?usage: run-emulated-pc.sh <check program> <work folder>}
cli=${3:-}
guest_seconds=${VARNEX_EMULATED_PC_TIMEOUT:-50}

fail() {
    echo "emulated PC: $*" >&2
    exit 1
}

for tool in qemu-system-x86_64 cpio ldd timeout; do
    command -v "$tool" >/dev/null || fail "$tool is missing (make deps installs it)"
done
busybox=/bin/busybox
[ -x "$busybox" ] || fail "$busybox is missing (package busybox-static)"
if ldd "$busybox" >/dev/null 2>&1; then
    fail "$busybox is linked dynamically: install busybox-static"
fi
kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$kernel" ] && [ -r "$kernel" ] || fail "no readable /boot/vmlinuz-* (package linux-image-amd64)"
release=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$release/kernel
for m in drivers/parport/parport.ko drivers/parport/parport_pc.ko drivers/char/ppdev.ko; do
    [ -r "$modules/$m" ] || fail "module $modules/$m is missing"
done
[ -x "$program" ] || fail "check program $program is missing"

root=$work/root
rm -rf "$work"
mkdir -p "$root"/{bin,sbin,proc,sys,dev,tmp,etc,lib/modules,run/user/1000,home/ada}
trap 'rm -rf "$root" "$work/initramfs.cpio"' EXIT

# The user a sudo start returns to: uid and gid 1000, a member of lp (7).
cat >"$root/etc/passwd" <<'PASSWD'
root:x:0:0:root:/root:/bin/sh
ada:x:1000:1000:ada:/home/ada:/bin/sh
PASSWD
cat >"$root/etc/group" <<'GROUP'
root:x:0:
lp:x:7:ada
ada:x:1000:
GROUP
printf 'passwd: files\ngroup: files\n' >"$root/etc/nsswitch.conf"

cp "$busybox" "$root/bin/busybox"
for applet in sh mount insmod poweroff sleep ls cat su chgrp chmod; do
    ln -s busybox "$root/bin/$applet"
done

cp "$program" "$root/bin/check"
# Every shared library and the loader, at the paths the binaries look for them.
for binary in "$program" ${cli:+"$cli"}; do
    ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'
done | sort -u | while read -r lib; do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
done
[ -e "$root/lib64/ld-linux-x86-64.so.2" ] || fail "the dynamic loader was not found by ldd"

for m in drivers/parport/parport.ko drivers/parport/parport_pc.ko drivers/char/ppdev.ko; do
    cp "$modules/$m" "$root/lib/modules/"
done

cat >"$root/init" <<'INIT'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
echo "GUEST-BOOTED"
/bin/check direct
echo "GUEST-EXIT direct $?"
# As sudo leaves it: root's home and names, the invoking user in SUDO_UID and SUDO_GID.
HOME=/root USER=root LOGNAME=root SUDO_UID=1000 SUDO_GID=1000 SUDO_USER=ada /bin/check drop
echo "GUEST-EXIT drop $?"
# Installed set-user-ID root and with a file capability, started by user 1000.
mount -t tmpfs tmpfs /tmp
/bin/check privileged
echo "GUEST-EXIT privileged $?"
# varnex-cli, when given: before the driver loads (direct I/O, no access) and after (ppdev).
[ -x /bin/cli-check ] && /bin/cli-check plain
insmod /lib/modules/parport.ko
insmod /lib/modules/parport_pc.ko io=0x378 irq=none
insmod /lib/modules/ppdev.ko
# devtmpfs makes /dev/parport0 as ppdev registers it.
for i in 1 2 3 4 5 6 7 8 9 10; do
    [ -e /dev/parport0 ] && break
    sleep 1
done
/bin/check ppdev
echo "GUEST-EXIT ppdev $?"
[ -x /bin/cli-check ] && /bin/cli-check ppdev
poweroff -f
INIT
chmod +x "$root/init"

# --- varnex-cli in the guest -------------------------------------------------------------
if [ -n "$cli" ]; then
    [ -x "$cli" ] || fail "varnex-cli $cli is missing"
    cp "$cli" "$root/bin/varnex-cli"
    cat >"$root/bin/cli-check" <<'CLICHECK'
#!/bin/sh
# Runs varnex-cli once and prints its status and every line it wrote, tagged.
run() {
    tag=$1
    shift
    "$@" >/tmp/cli.out 2>&1
    echo "CLI-EXIT $tag $?"
    while read -r line; do echo "CLI-OUT $tag: $line"; done </tmp/cli.out
}
case $1 in
plain)
    run direct /bin/varnex-cli --device ATmega8 signature
    # A user with neither the capability nor a ppdev port.
    run none su ada -c "/bin/varnex-cli --device ATmega8 signature"
    ;;
ppdev)
    chgrp lp /dev/parport0
    chmod 660 /dev/parport0
    run ppdev su ada -c "/bin/varnex-cli --device ATmega8 --port 0x378 signature"
    ;;
esac
CLICHECK
    chmod +x "$root/bin/cli-check"
fi

(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"

log=$work/console.log
status=0
timeout --kill-after=5 "$guest_seconds" \
    qemu-system-x86_64 -accel tcg -m 512 -smp 1 -nographic -no-reboot \
    -kernel "$kernel" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    -chardev null,id=lpt -device isa-parallel,chardev=lpt,iobase=0x378,index=0 \
    </dev/null >"$log" 2>&1 || status=$?
tr -d '\r' <"$log" >"$log.txt"
grep -E '^(PASS|FAIL|GUEST-|CLI-)' "$log.txt" || true
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    tail -n 30 "$log.txt" >&2
    fail "the emulated PC did not finish within $guest_seconds s"
fi
[ "$status" -eq 0 ] || { tail -n 30 "$log.txt" >&2; fail "qemu exited with status $status"; }

expected=(
    "PASS access-direct"
    "PASS lpt-data-readback"
    "PASS no-port-at-0278"
    "PASS cable-default-port"
    "PASS cable-message: Programmer Hardware not found . . .|Printer Port set to default LPT-1"
    "PASS delay-25ms"
    "PASS timer-stop"
    "GUEST-DONE direct failures=0"
    "GUEST-EXIT direct 0"
    "PASS drop-access-direct"
    "PASS drop-identity"
    "PASS drop-no-way-back"
    "PASS drop-ports-kept"
    "PASS drop-environment"
    "GUEST-DONE drop failures=0"
    "GUEST-EXIT drop 0"
    "PASS suid-ports"
    "PASS suid-identity: Uid 1000 1000 1000 1000, Gid 1000 1000 1000 1000, Groups ''"
    "PASS suid-capabilities"
    "PASS suid-plugin-variables"
    "PASS suid-ports-kept"
    "PASS suid-run"
    "PASS cap-ports"
    "PASS cap-identity: Uid 1000 1000 1000 1000, Gid 1000 1000 1000 1000, Groups ''"
    "PASS cap-capabilities: CapInh 0000000000000000 CapPrm 0000000000000000 CapEff 0000000000000000 CapAmb 0000000000000000"
    "PASS cap-plugin-variables"
    "PASS cap-ports-kept"
    "PASS cap-run"
    "GUEST-EXIT privileged 0"
    "PASS access-ppdev"
    "PASS ppdev-data-reaches-port"
    "PASS ppdev-status-as-register"
    "PASS ppdev-no-port-at-0278"
    "PASS ppdev-delay-25ms"
    "PASS ppdev-busy-port"
    "GUEST-DONE ppdev failures=0"
    "GUEST-EXIT ppdev 0"
)
if [ -n "$cli" ]; then
    expected+=(
        "CLI-EXIT direct 1"
        "CLI-OUT direct: varnex-cli: Programmer Hardware not found . . ."
        "CLI-OUT direct: varnex-cli: no cable answers at 0x378, 0x278 or 0x3BC"
        "CLI-EXIT none 3"
        "CLI-OUT none: varnex-cli: Varnex has no access to the parallel port, so it cannot reach the programmer."
        "CLI-EXIT ppdev 1"
        "CLI-OUT ppdev: varnex-cli: Programmer Hardware not found . . ."
        "CLI-OUT ppdev: varnex-cli: no cable answers at 0x378"
    )
fi
missing=0
for line in "${expected[@]}"; do
    if ! grep -qF -- "$line" "$log.txt"; then
        echo "missing: $line" >&2
        missing=1
    fi
done
if grep -q '^FAIL' "$log.txt"; then
    missing=1
fi
[ "$missing" -eq 0 ] || { tail -n 40 "$log.txt" >&2; fail "checks failed in the emulated PC"; }
echo "emulated PC: every check passed"
