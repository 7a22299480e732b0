#pragma once
// A window needs a display. Without one Qt's platform plugin gives up with a page of advice
// and abort(), a crash to whoever started the program; instead the program says in one line
// that there is no display and ends with status 1. While the guard stands (around the making
// of the application object), Qt's messages are held back: they are told as they came when the
// application object stands, and dropped when there is no display.
#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

class NoDisplayGuard {
public:
    NoDisplayGuard();
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
};

// The line said, without its program name: what the environment tells of the display.
std::string NoDisplayText(const char* display, const char* waylandDisplay);
