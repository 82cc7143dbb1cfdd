#!/usr/bin/env bash
# scripts/install and scripts/uninstall typed in a folder other than the checkout, with a relative
# DESTDIR or prefix: the files go under the folder the command was typed in, the checkout gets
# none, and the removal finds them there. The scripts run from a copy of the checkout's, in a
# checkout of the test's own: a small project whose target `tavross` builds nothing and which
# installs one file, with the package step and sudo standing in (sudo must not be asked).
#     typed_paths_test.sh SCRIPTS        (the checkout's scripts folder)
set -euo pipefail
scripts=$(realpath "$1")
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
checkout="$t/checkout"
mkdir -p "$checkout/scripts" "$t/bin"
cp "$scripts/install" "$scripts/uninstall" "$scripts/install-build" "$scripts/uninstall-build" "$checkout/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$checkout/scripts/install-deps"
printf '#!/bin/sh\necho "sudo was asked: $*" >&2\nexit 1\n' > "$t/bin/sudo"
chmod +x "$checkout/scripts/install-deps" "$t/bin/sudo"
echo "the installed file" > "$checkout/file.txt"
cat > "$checkout/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.16)
project(typed NONE)
add_custom_target(tavross)
install(FILES file.txt DESTINATION share/typed)
PROJECT
own_files=$(cd "$checkout" && find . -path ./build -prune -o -type f -print | sort)

failed=0
fail() { echo "FAIL $case: $*"; failed=1; }
files_in() { (cd "$1" && find . -type f | sort | tr '\n' ' '); }

# case  DESTDIR (or -)  prefix  where the file lands, under the folder typed in ($typed: that folder)
while read -r case stage prefix lands; do
    typed="$t/typed-$case"
    mkdir -p "$typed"
    staging=()
    [ "$stage" != - ] && staging=("DESTDIR=$stage")
    expected="./$(eval "echo $lands") "
    if ! (cd "$typed" && env -u DESTDIR "${staging[@]}" PATH="$t/bin:$PATH" "$checkout/scripts/install" "$prefix" >/dev/null 2>"$t/stderr"); then
        fail "the install failed: $(cat "$t/stderr")"
        continue
    fi
    written=$(files_in "$typed")
    [ "$written" = "$expected" ] || fail "wrote [$written] where it was typed, not [$expected]"
    now=$(cd "$checkout" && find . -path ./build -prune -o -type f -print | sort)
    [ "$now" = "$own_files" ] || fail "wrote into the checkout: $(comm -13 <(echo "$own_files") <(echo "$now") | tr '\n' ' ')"
    if ! (cd "$typed" && env -u DESTDIR "${staging[@]}" PATH="$t/bin:$PATH" "$checkout/scripts/uninstall" "$prefix" >/dev/null 2>"$t/stderr"); then
        fail "the removal failed: $(cat "$t/stderr")"
        continue
    fi
    left=$(files_in "$typed")
    [ -z "$left" ] || fail "left [$left]"
done <<'EOF_CASES'
RelativeStage stage /usr/local stage/usr/local/share/typed/file.txt
RelativePrefix - local local/share/typed/file.txt
BothRelative stage local stage${typed}/local/share/typed/file.txt
EOF_CASES
exit "$failed"
