#include "cli/LocaleLanguage.h"

#include <cstdlib>
#include <string_view>

#include "lang/CMultiLang.h"

namespace {
constexpr std::uint16_t LangIdEnglishUnitedStates = 0x0409;
}

std::uint16_t LocaleLanguageId(const std::function<const char*(const char*)>& getEnv) {
    // The first one set decides, as for LC_MESSAGES in the C library.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getEnv(name);
        if (value == nullptr || *value == '\0')
            continue;
        return std::string_view(value).starts_with("ja_JP") ? LangIdJapaneseJapan
                                                            : LangIdEnglishUnitedStates;
    }
    return LangIdEnglishUnitedStates;
}

std::uint16_t LocaleLanguageId() {
    return LocaleLanguageId([](const char* name) -> const char* { return std::getenv(name); });
}
