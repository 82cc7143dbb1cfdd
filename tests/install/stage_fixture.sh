# Sourced by the staged install and removal tests: runs the test as a user who cannot write the
# prefix, with a stand-in sudo on the PATH that records its calls and runs the command as sudo's
# default env_reset would, as root over the user's own files (a user namespace). Run as root, the
# test runs again as nobody, since root may write anywhere. Exit 77: it cannot run here.
#     source stage_fixture.sh TEST SCRIPT...
# leaves $t (a folder of the test's own, with the stand-in in $t/bin and a small project built in
# $t/build that installs share/staged/file.txt and a link to it), clear FOLDER and fail MESSAGE.
if [ "$(id -u)" -eq 0 ]; then
    as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
    command -v setpriv >/dev/null && "${as_nobody[@]}" test -r "$1" || { echo "cannot run the test as nobody"; exit 77; }
    for script in "${@:2}"; do "${as_nobody[@]}" test -x "$script" || { echo "nobody cannot run $script"; exit 77; }; done
    exec "${as_nobody[@]}" "$BASH" "$@"
fi
unshare --map-root-user true 2>/dev/null || { echo "no user namespace for the stand-in sudo"; exit 77; }

t=$(mktemp -d)
clear() { [ -e "$1" ] && chmod -R u+w "$1" && rm -rf "$1"; return 0; }
trap 'clear "$t"' EXIT
mkdir -p "$t/bin" "$t/project"
cat > "$t/bin/sudo" <<'SUDO'
#!/bin/sh
printf '%s | DESTDIR=%s\n' "$*" "${DESTDIR-}" >> "$SUDO_LOG"
exec unshare --map-root-user env -i PATH="$PATH" "$@"
SUDO
chmod +x "$t/bin/sudo"
echo "the installed file" > "$t/project/file.txt"
cat > "$t/project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.16)
project(staged NONE)
install(FILES file.txt DESTINATION share/staged)
install(CODE [[
    file(CREATE_LINK file.txt "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/staged/link.txt" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/share/staged/link.txt")
]])
PROJECT
cmake -S "$t/project" -B "$t/build" >/dev/null

failed=0
fail() { echo "FAIL $case: $*"; failed=1; }
