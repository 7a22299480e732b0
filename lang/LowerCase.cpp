#include "lang/LowerCase.h"

#include <QString>

#include "platform/TextCodecs.h"

std::string LowerCaseText(const std::string& text) {
    if (IsValidUtf8(text))
        return QString::fromStdString(text).toLower().toStdString();
    std::string lowered = text;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}
