#include <gtest/gtest.h>

#include <map>

#include "cli/LocaleLanguage.h"
#include "lang/CMultiLang.h"

namespace {

TEST(LocaleLanguageId, TheFirstLocaleVariableSetDecides) {
    struct Case {
        std::map<std::string, std::string> Environment;
        std::uint16_t Expected;
    };
    const Case cases[] = {
        {{}, 0x0409},
        {{{"LANG", "ja_JP.UTF-8"}}, LangIdJapaneseJapan},
        {{{"LANG", "de_DE.UTF-8"}}, 0x0409},
        {{{"LANG", "ja"}}, 0x0409},  // Japanese without the country: not the Japanese file's id
        {{{"LC_MESSAGES", "ja_JP.eucJP"}, {"LANG", "C"}}, LangIdJapaneseJapan},
        {{{"LC_ALL", "C"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, 0x0409},
        {{{"LC_ALL", ""}, {"LANG", "ja_JP"}}, LangIdJapaneseJapan},  // empty means unset
    };
    for (const Case& c : cases) {
        const auto id = LocaleLanguageId([&](const char* name) -> const char* {
            const auto found = c.Environment.find(name);
            return found == c.Environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(id, c.Expected);
    }
}

}  // namespace
