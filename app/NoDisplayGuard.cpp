#include "app/NoDisplayGuard.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The context's file and function are the program's literals; its category may not outlive the call.
struct HeldMessage {
    QtMsgType Type;
    const char* File;
    int Line;
    const char* Function;
    std::string Category;
    QString Text;
};

QtMessageHandler Former = nullptr;
std::vector<HeldMessage>* Held = nullptr;

bool Empty(const char* value) { return !value || !*value; }

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const std::string line = NoDisplayText(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
        std::fprintf(stderr, "pelorix: %s\n", line.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    Held->push_back({type, context.file, context.line, context.function, context.category ? context.category : "", text});
}

}  // namespace

std::string NoDisplayText(const char* display, const char* waylandDisplay) {
    if (Empty(display) && Empty(waylandDisplay))
        return "no display to show the window on (DISPLAY and WAYLAND_DISPLAY are empty); "
               "pelorix-cli works without one";
    return std::string("the display cannot be reached (") +
           (Empty(display) ? "WAYLAND_DISPLAY=" + std::string(waylandDisplay) : "DISPLAY=" + std::string(display)) +
           "); pelorix-cli works without one";
}

NoDisplayGuard::NoDisplayGuard() {
    Held = new std::vector<HeldMessage>;
    Former = qInstallMessageHandler(HoldOrEnd);
}

NoDisplayGuard::~NoDisplayGuard() {
    qInstallMessageHandler(Former);
    std::vector<HeldMessage> messages = std::move(*Held);
    delete Held;
    Held = nullptr;
    for (HeldMessage& message : messages) {
        const QMessageLogContext context(message.File, message.Line, message.Function,
                                         message.Category.empty() ? nullptr : message.Category.c_str());
        qt_message_output(message.Type, context, message.Text);
    }
}
