#include "lang/UserLanguage.h"

#include <QLocale>

#include "lang/CMultiLang.h"

std::uint16_t LanguageIdOf(const QLocale& locale) {
    // Only Japanese (Japan) has a language file of its own; every other language reads English.
    if (locale.language() == QLocale::Japanese && locale.territory() == QLocale::Japan)
        return LangIdJapaneseJapan;
    return LangIdEnglishUnitedStates;
}

std::uint16_t UserLanguageId() { return LanguageIdOf(QLocale::system()); }
