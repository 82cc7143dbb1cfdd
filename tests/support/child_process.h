#pragma once
// A forked child for tests that change what only a process of its own may change: its limits,
// its user, its mounts. Whatever the child sets up goes away with it.
#include <functional>
#include <string>

namespace childproc {

// Runs `body` in a child process and returns what it returned; "skip: ..." when no child could
// be made. A child that dies returns what it had written so far (nothing) and a note of how.
std::string InChild(const std::function<std::string()>& body);

// Gives the calling process a mount namespace of its own (with a user namespace when not root),
// so that what it mounts nobody else sees. False when the system allows neither.
bool PrivateMounts();

}  // namespace childproc
