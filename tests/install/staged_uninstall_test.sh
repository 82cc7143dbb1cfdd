#!/usr/bin/env bash
# scripts/uninstall-build after scripts/install-build, run by a user who cannot write the prefix
# (stage_fixture.sh): it removes every file the install wrote, from the stage the install used,
# and asks sudo only when a folder that holds one is not the user's; with a DESTDIR other than the
# install's, or another prefix, it removes nothing, and a real installation beside a stage stays.
#     staged_uninstall_test.sh INSTALL UNINSTALL        (exit 77: cannot run here)
set -euo pipefail
install=$(realpath "$1")
uninstall=$(realpath "$2")
source "$(dirname "$0")/stage_fixture.sh" "$(realpath "$0")" "$install" "$uninstall"

# Runs SCRIPT with DESTDIR set to the stage $t/root/STAGE (or unset for -) and the stand-in sudo.
run() {
    local stage="$1"
    shift
    local staging=()
    [ "$stage" != - ] && staging=("DESTDIR=$t/root/$stage")
    env -u DESTDIR "${staging[@]}" PATH="$t/bin:$PATH" SUDO_LOG="$log" "$@"
}
installed() { (cd "$t/root" && find . \( -type f -o -type l \) ! -name sudo.log | sort | tr '\n' ' '); }

# case  install: DESTDIR (or -) and prefix  removal: DESTDIR and prefix  removed or refused  sudo (yes/no)
while read -r case stage prefix unstage unprefix outcome sudo; do
    clear "$t/root"
    mkdir -p "$t/root/locked" "$t/root/own" "$t/root/stage" "$t/root/lockedstage" "$t/root/other"
    log="$t/root/sudo.log"
    # A real installation where a staged one would go without its stage.
    real="$t/root/$prefix/share/staged/file.txt"
    if [ "$stage" != - ]; then mkdir -p "$(dirname "$real")" && echo "the real installation" > "$real"; fi
    chmod a-w "$t/root/locked" "$t/root/lockedstage"
    if ! run "$stage" "$install" "$t/build" "$t/root/$prefix" >/dev/null; then
        fail "the install failed"
        continue
    fi
    # The folders root made stay root's.
    find "$t/root/locked" "$t/root/lockedstage" -type d -exec chmod a-w {} +
    before=$(installed)
    : > "$log"
    if run "$unstage" "$uninstall" "$t/build" "$t/root/$unprefix" >/dev/null 2>"$t/stderr"; then
        [ "$outcome" = removed ] || fail "removed [$before] instead of refusing"
    else
        [ "$outcome" = refused ] || fail "refused: $(cat "$t/stderr")"
    fi
    left=$(installed)
    expected="$before"
    if [ "$outcome" = removed ]; then
        expected=""
        [ "$stage" != - ] && expected=".${real#"$t/root"} "
    fi
    [ "$left" = "$expected" ] || fail "left [$left], not [$expected]"
    if [ "$stage" != - ] && [ "$(cat "$real")" != "the real installation" ]; then fail "the real installation changed"; fi
    calls=$(wc -l < "$log")
    if [ "$sudo" = yes ] && [ "$calls" -ne 1 ]; then fail "sudo was not asked"; fi
    if [ "$sudo" = no ] && [ "$calls" -ne 0 ]; then fail "sudo was asked: $(cat "$log")"; fi
done <<'EOF'
StagedInOwnFolder stage locked/usr stage locked/usr removed no
StagedInLockedFolder lockedstage locked/usr lockedstage locked/usr removed yes
OwnPrefix - own/usr - own/usr removed no
LockedPrefix - locked/usr - locked/usr removed yes
StageLeftOut stage own/usr - own/usr refused no
StageNamedForAnUnstagedInstall - own/usr stage own/usr refused no
AnotherStage stage own/usr other own/usr refused no
AnotherPrefix - own/usr - own/opt refused no
PrefixAbove - own/usr - own refused no
EOF
exit "$failed"
