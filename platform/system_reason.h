#pragma once
// The system's own words for an errno value ("No space left on device"), which is what a user
// needs to read when a file cannot be written.
#include <QString>
#include <system_error>

namespace platform {

inline QString SystemReason(int code) { return QString::fromStdString(std::generic_category().message(code)); }

}  // namespace platform
