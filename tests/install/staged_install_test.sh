#!/usr/bin/env bash
# scripts/install-build run by a user who cannot write the prefix: a DESTDIR stage receives every
# file and the prefix none, with sudo or without. sudo is a stand-in on the PATH that records its
# calls and runs the command as sudo's default env_reset would, as root over the user's own files
# (a user namespace), as stage_fixture.sh sets up.
#     staged_install_test.sh SCRIPT        (exit 77: cannot run here)
set -euo pipefail
script=$(realpath "$1")
source "$(dirname "$0")/stage_fixture.sh" "$(realpath "$0")" "$script"

# case  DESTDIR (or -)  prefix  sudo expected (yes/no)
while read -r case stage prefix sudo; do
    clear "$t/root"
    mkdir -p "$t/root/locked" "$t/root/own" "$t/root/stage" "$t/root/lockedstage"
    chmod a-w "$t/root/locked" "$t/root/lockedstage"
    log="$t/root/sudo.log"
    : > "$log"
    staging=()
    [ "$stage" != - ] && staging=("DESTDIR=$t/root/$stage")
    if ! env -u DESTDIR "${staging[@]}" PATH="$t/bin:$PATH" SUDO_LOG="$log" "$script" "$t/build" "$t/root/$prefix" >/dev/null; then
        fail "the install failed"
        continue
    fi
    written=$(cd "$t/root" && find . -type f ! -name sudo.log | sort | tr '\n' ' ')
    expected="./${stage#-}$t/root/$prefix/share/staged/file.txt "
    [ "$stage" = - ] && expected="./$prefix/share/staged/file.txt "
    [ "$written" = "$expected" ] || fail "wrote [$written], not [$expected]"
    calls=$(wc -l < "$log")
    if [ "$sudo" = yes ] && [ "$calls" -ne 1 ]; then fail "sudo was not asked"; fi
    if [ "$sudo" = no ] && [ "$calls" -ne 0 ]; then fail "sudo was asked: $(cat "$log")"; fi
done <<'EOF'
StagedOwnFolderLockedPrefix stage locked/usr no
StagedLockedFolderLockedPrefix lockedstage locked/usr yes
StagedLockedFolderNewPrefix lockedstage locked/new/usr yes
StagedOwnFolderOwnPrefix stage own/usr no
LockedPrefix - locked/usr yes
OwnPrefix - own/usr no
EOF
exit "$failed"
