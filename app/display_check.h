#pragma once
// Qt's X11 platform ends the process (SIGABRT and a core) when it cannot open its display, so
// the program asks the X server itself before it makes its QApplication.
#include <optional>

// Nothing when the toolkit may start: it draws elsewhere than on X11, or its display opens.
// Otherwise the exit code of a run without a display: a command line that ends at once ends as it
// would with one (with no display there is no preview host either, so the preview ends too);
// any other says on one line of standard error which display it could not open, and gives 1.
std::optional<int> EndWithoutDisplay(int argc, const char* const* argv);

// The server can still refuse the toolkit's own connection after it took the check's (a server too
// busy for one more client), or lose it while Qt starts, and Qt then aborts or exits. While one
// of these lives, around the QApplication's construction, that end becomes the one EndWithoutDisplay
// gives, and what goes to standard error meanwhile (Qt's messages, the X library's report of the
// refusal) is held back: it follows once the toolkit has started, or is dropped with that end. Any
// other fatal message of Qt's (a platform that does not exist or cannot load) ends the program
// with 1 whatever its command line, after what was held back and Qt's own text, without a core.
class ToolkitStart {
public:
    ToolkitStart(int argc, const char* const* argv);
    ~ToolkitStart();
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;

private:
    bool m_active = false;
};

// From this call to the process's end, a lost X display ends the program at once, the same way
// whenever it is lost: Qt's own words ("The X11 connection broke ..."), or one line of ours for a
// connection of the program's own, a save under way finished, the last rites run (the decoding
// children killed) and 1, by platform::LeaveNow. Qt and Xlib would end by exit(1), whose exit
// handlers and static destructors then run under the decoding threads and the GL driver. While
// a ToolkitStart lives the loss ends the run as EndWithoutDisplay does. Call it first in main.
void EndAtALostDisplay();
