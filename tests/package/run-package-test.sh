#!/usr/bin/env bash
# The Debian package as a user gets it: builds it with cpack, checks its control data and its
# files against the expected list, runs lintian, unpacks it with dpkg-deb -x into a temporary
# root and from there validates the desktop files, the metainfo and the manual pages and runs
# the programs as an unprivileged user (nobody, with a fresh home), then checks that they
# wrote nothing outside that user's configuration folder and the files they were given.
set -uo pipefail

build= source= version= appstream_id= with_cli=0 close_window=
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2 ;;
        --source) source=$2 ;;
        --version) version=$2 ;;
        --appstream-id) appstream_id=$2 ;;
        --with-cli) with_cli=$2 ;;
        --close-window) close_window=$2 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
note() { echo "-- $*"; }

for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli man \
    col file Xvfb setpriv; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (make deps installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/varnex-package.XXXXXX)
xvfb_pid= varnex_pid= bench_pid=
cleanup() {
    for pid in $varnex_pid $bench_pid; do kill -KILL "$pid" 2>/dev/null; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# --- The package -------------------------------------------------------------------------
arch=$(dpkg --print-architecture)
deb=$work/out/varnex_${version}_${arch}.deb
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || [ ! -f "$deb" ]; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack made no $deb" >&2
    exit 1
fi
note "built $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = varnex ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version: $(dpkg-deb -f "$deb" Version), project $version"
depends=$(dpkg-deb -f "$deb" Depends)
# libc6 and the Qt libraries are found only by dpkg-shlibdeps; the platform plugins are named.
for dep in 'libc6 (>= ' 'libqt6core6 (>= ' 'libqt6widgets6 (>= ' 'qt6-qpa-plugins'; do
    [[ $depends == *"$dep"* ]] || fail "Depends lacks '$dep': $depends"
done
# No maintainer script: nothing can set a capability or a set-user-ID bit at installation.
control_members=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control_members" = "control md5sums " ] || fail "control archive holds: $control_members"

# The files, owners and modes.
dpkg-deb -c "$deb" >"$work/listing"
awk '$1 ~ /[sStT]/ { print }' "$work/listing" >"$work/special"
[ -s "$work/special" ] && fail "set-user-ID, set-group-ID or sticky bits: $(cat "$work/special")"
awk '$2 != "root/root" { print }' "$work/listing" >"$work/owners"
[ -s "$work/owners" ] && fail "files not owned by root: $(cat "$work/owners")"
awk '$1 !~ /^d/ { line = $6; for (i = 7; i <= NF; ++i) line = line " " $i; print line }' "$work/listing" \
    | sort >"$work/files"
{
    echo "./usr/bin/varnex"
    echo "./usr/bin/varnex-bench"
    echo "./usr/bin/varnex-bench-run"
    [ "$with_cli" = 1 ] && echo "./usr/bin/varnex-cli"
    echo "./usr/share/applications/varnex-bench.desktop"
    echo "./usr/share/applications/varnex.desktop"
    echo "./usr/share/doc/varnex/changelog.gz"
    echo "./usr/share/doc/varnex/copyright"
    echo "./usr/share/icons/hicolor/128x128/apps/varnex.png"
    echo "./usr/share/icons/hicolor/48x48/apps/varnex.png"
    echo "./usr/share/icons/hicolor/scalable/apps/varnex.svg"
    echo "./usr/share/man/man1/varnex-bench-run.1.gz -> varnex-bench.1.gz"
    echo "./usr/share/man/man1/varnex-bench.1.gz"
    [ "$with_cli" = 1 ] && echo "./usr/share/man/man1/varnex-cli.1.gz"
    echo "./usr/share/man/man1/varnex.1.gz"
    echo "./usr/share/metainfo/$appstream_id.metainfo.xml"
} | sort >"$work/expected"
diff -u "$work/expected" "$work/files" >"$work/files.diff" \
    || fail "the package's files differ from the expected list (- expected, + packaged): $(cat "$work/files.diff")"
awk '$1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" { print }' "$work/listing" >"$work/modes"
[ -s "$work/modes" ] && fail "unusual modes: $(cat "$work/modes")"

# lintian: no errors. Its warnings are listed in README ("Installing") with the reason each is
# kept; a new one fails here until it is mended or listed there.
lintian --fail-on error "$deb" >"$work/lintian" 2>&1
lintian_status=$?
grep -v '^running with root privileges' "$work/lintian" | sed 's/^/   lintian: /'
[ $lintian_status -eq 0 ] || fail "lintian reports errors"
known_warnings=$(sed -n '/^<!-- lintian warnings -->/,/^<!-- end -->/p' "$source/README.md" \
    | sed -n 's/^| `\([a-z0-9-]*\)`.*/\1/p')
for tag in $(sed -n 's/^W: varnex: \([a-z0-9-]*\).*/\1/p' "$work/lintian" | sort -u); do
    grep -qx "$tag" <<<"$known_warnings" || fail "lintian warning $tag is not listed in README"
done

# --- Unpacked ----------------------------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
for program in "$root"/usr/bin/*; do
    file -b "$program" | grep -q 'ELF.*stripped' || fail "$program: $(file -b "$program")"
    file -b "$program" | grep -q 'not stripped' && fail "$program is not stripped"
    for tree in "$build" "$source"; do
        grep -a -q -F "$tree" "$program" && fail "$program holds the build path $tree"
    done
done

for desktop in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$desktop" >"$work/dfv" 2>&1 || fail "desktop-file-validate $(basename "$desktop"): $(cat "$work/dfv")"
    [ -s "$work/dfv" ] && fail "desktop-file-validate $(basename "$desktop") says: $(cat "$work/dfv")"
    exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$root/usr/bin/$exec_program" ] || fail "$(basename "$desktop"): Exec=$exec_program is not in the package"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$(basename "$desktop"): no scalable icon $icon"
done
grep -q '^Comment=.*needs no hardware' "$root/usr/share/applications/varnex-bench.desktop" \
    || fail "varnex-bench.desktop does not say that it needs no hardware"
for desktop in varnex varnex-bench; do
    grep -qx 'Categories=Development;Electronics;' "$root/usr/share/applications/$desktop.desktop" \
        || fail "$desktop.desktop categories"
done
file -b "$root/usr/share/icons/hicolor/48x48/apps/varnex.png" | grep -q 'PNG image data, 48 x 48' \
    || fail "48x48 icon: $(file -b "$root/usr/share/icons/hicolor/48x48/apps/varnex.png")"
file -b "$root/usr/share/icons/hicolor/128x128/apps/varnex.png" | grep -q 'PNG image data, 128 x 128' \
    || fail "128x128 icon: $(file -b "$root/usr/share/icons/hicolor/128x128/apps/varnex.png")"
grep -q '<svg ' "$root/usr/share/icons/hicolor/scalable/apps/varnex.svg" || fail "varnex.svg is no SVG"

metainfo=$root/usr/share/metainfo/$appstream_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/asv" 2>&1 || fail "appstreamcli validate: $(cat "$work/asv")"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo names no release $version"
grep -q '<image[^>]*>https://[^<]*/varnex-bench\.png</image>' "$metainfo" || fail "the metainfo has no bench screenshot"
grep -q "<id>$appstream_id</id>" "$metainfo" || fail "the metainfo's id is not $appstream_id"

man1=$root/usr/share/man/man1
for page in "$man1"/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $(basename "$page"): $warnings"
done
# Wide enough that no paragraph is broken or hyphenated.
render() { MANWIDTH=1000 man -l "$1" 2>/dev/null | col -b | tr -s ' \n' ' '; }
varnex_page=$(render "$man1/varnex.1.gz")
for text in 'AT90S4433, ATmega8 and ATtiny26 every Write and Write LBs programs the fuse bytes' \
    'external crystal' 'Vivez_Varnex.set' '~/.config/Varnex/' 'usermod -aG lp' 'sudo' 'CAP_SYS_RAWIO' \
    'set-user-ID' 'Files written'; do
    [[ $varnex_page == *"$text"* ]] || fail "varnex.1 does not say '$text'"
done
bench_page=$(render "$man1/varnex-bench-run.1.gz")
[[ $bench_page == *"--settings-dir"* ]] || fail "varnex-bench-run.1 does not reach the bench page"
if [ "$with_cli" = 1 ]; then
    cli_page=$(render "$man1/varnex-cli.1.gz")
    for text in --device --port --lock-bits --fuses --json --quiet --force --allow-lockout --bench --pace \
        --cable --fault --chip-load --chip-dump --vcd write: verify: read: signature lockbits \
        'EXIT STATUS' 130 EXAMPLES; do
        [[ $cli_page == *"$text"* ]] || fail "varnex-cli.1 does not mention $text"
    done
fi

# --- Run by a user -----------------------------------------------------------------------
# The unpacked files belong to root and cannot be written by the user, as when installed.
user=nobody group=nogroup
if [ "$(id -u)" -ne 0 ]; then
    user=$(id -un) group=$(id -gn)
    chmod -R a-w "$root"
fi
home=$work/home runtime=$work/run files=$work/files-chosen
mkdir -p "$home" "$runtime" "$files"
chown "$user:$group" "$home" "$runtime" "$files"
chmod 700 "$home" "$runtime"
# user_command VAR=VALUE... PROGRAM ARG...: sets `cmd` to run it as the user in a clean
# environment (an array, so that a background run's $! is the program's own process).
user_command() {
    cmd=(env -i HOME="$home" USER="$user" LOGNAME="$user" XDG_RUNTIME_DIR="$runtime"
        PATH="$root/usr/bin:/usr/bin:/bin" LANG=C.UTF-8 "$@")
    if [ "$(id -u)" -eq 0 ]; then
        cmd=(setpriv --reuid="$user" --regid="$group" --clear-groups "${cmd[@]}")
    fi
}
touch "$work/stamp"
sleep 1 # the stamp's time stays older than anything written below

if [ "$with_cli" = 1 ]; then
    user_command varnex-cli --version
    cli_version=$("${cmd[@]}" 2>&1 | head -n 1)
    [ "$cli_version" = "varnex-cli $version" ] || fail "varnex-cli --version says '$cli_version'"
fi

user_command varnex-bench-run --device ATmega8 --chip-dump "$files/chip.hex" fill:0:FF:5A write verify
"${cmd[@]}" >"$work/benchrun.out" 2>"$work/benchrun.err"
status=$?
[ $status -eq 0 ] || fail "varnex-bench-run exit status $status: $(cat "$work/benchrun.err")"
grep -q '"command": "write", "boxes": \[{"caption": "  Write", "kind": "information", "text": "Programming/Verify OK' \
    "$work/benchrun.out" || fail "bench write: $(cat "$work/benchrun.out")"
grep -q '"command": "verify", "boxes": \[{"caption": "  Verify", "kind": "information", "text": "Verify OK"}\]' \
    "$work/benchrun.out" || fail "bench verify: $(cat "$work/benchrun.out")"
grep -q '^:100000005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A50' "$files/chip.hex" \
    || fail "the virtual chip does not hold the written bytes"

# varnex on a virtual display (no screen, the platform plugin a desktop uses). Two boxes
# titled " Varnex" come up in turn, the one that says it has no port access and the cable
# search's "Programmer Hardware not found . . .", then the main window ("  Varnex"); each is
# closed as with the window's close button. Closing the main window ends the program and
# writes the settings file.
Xvfb -displayfd 3 -nolisten tcp -ac -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n 1 "$work/display")
if [ "$display" = ":" ]; then
    fail "Xvfb did not start: $(cat "$work/xvfb.log")"
else
    user_command DISPLAY="$display" varnex
    "${cmd[@]}" >"$work/varnex.out" 2>"$work/varnex.err" &
    varnex_pid=$!
    DISPLAY=$display "$close_window" " Varnex" 30 || fail "varnex showed no box about port access"
    DISPLAY=$display "$close_window" " Varnex" 30 || fail "varnex showed no box about the cable"
    DISPLAY=$display "$close_window" "  Varnex" 30 || fail "varnex showed no main window"
    for _ in $(seq 100); do kill -0 $varnex_pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $varnex_pid 2>/dev/null; then
        fail "varnex still runs 10 s after its main window was closed"
        kill $varnex_pid
    fi
    wait $varnex_pid
    status=$?
    [ $status -eq 0 ] || fail "varnex exit status $status: $(cat "$work/varnex.err")"
    [ -f "$home/.config/Varnex/Vivez_Varnex.set" ] || fail "varnex wrote no settings file in ~/.config/Varnex"
fi

# varnex-bench offscreen: up, then ended by SIGTERM (there is no window to close offscreen).
user_command QT_QPA_PLATFORM=offscreen varnex-bench
"${cmd[@]}" >"$work/bench.out" 2>"$work/bench.err" &
bench_pid=$!
sleep 3
kill -0 $bench_pid 2>/dev/null || fail "varnex-bench ended by itself: $(cat "$work/bench.err")"
kill -TERM $bench_pid 2>/dev/null
wait $bench_pid

# Nothing written outside the user's configuration folder and the chosen files' folder: as
# root, every file of the user's that is newer than the stamp, anywhere (the machine's own
# files belong to other users; something else run as nobody meanwhile would show up too).
if [ "$(id -u)" -eq 0 ]; then
    find / /tmp /dev/shm /run /var/tmp -xdev -path /proc -prune -o -user "$user" -newer "$work/stamp" -print \
        2>/dev/null | sort -u >"$work/written"
else
    find "$home" "$runtime" -newer "$work/stamp" -print | sort -u >"$work/written"
fi
# Another run of this test (another build folder) works in a folder of the same pattern as
# this one's: its files are not this run's.
{ grep "^$work/" "$work/written"; grep -v '^/tmp/varnex-package\.' "$work/written"; } | sort -u \
    | grep -v -e "^$home/.config\(/\|$\)" -e "^$files\(/\|$\)" -e "^$home$" >"$work/outside"
[ -s "$work/outside" ] && fail "written outside the configuration folder: $(cat "$work/outside")"
note "written by the user's runs: $(sed "s|^$work/||" "$work/written" | tr '\n' ' ')"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "package test passed"
