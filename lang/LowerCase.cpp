#include "lang/LowerCase.h"

#include <QString>

#include "platform/AsciiCase.h"
#include "platform/TextCodecs.h"

std::string LowerCaseText(const std::string& text) {
    if (IsValidUtf8(text))
        return QString::fromStdString(text).toLower().toStdString();
    return LowerAsciiText(text);
}
