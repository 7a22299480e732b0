#include "production/WorkerNotice.h"

#include <cstring>

bool WorkerNotice::operator==(const WorkerNotice& other) const {
    const auto same = [](const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); };
    return same(Message, other.Message) && Detail == other.Detail && Values == other.Values;
}

std::string WorkerNoticeText(const WorkerNotice& notice, const std::function<std::string(const std::string&)>& translate) {
    if (!notice) return {};
    const std::string text = translate(notice.Message);
    // Each mark once, left to right, so that a value that holds "%2" is never replaced again.
    std::string shown;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        const std::size_t index = static_cast<std::size_t>(next - '1');
        if (text[at] == '%' && next >= '1' && next <= '9' && index < notice.Values.size()) {
            shown += notice.Values[index];
            ++at;
        } else {
            shown += text[at];
        }
    }
    if (!notice.Detail.empty()) shown += " (" + translate(notice.Detail) + ")";
    return shown;
}
