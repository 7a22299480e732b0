#pragma once
// The user's default language identifier for the language choice, one rule for the window and
// pelorix-cli: the locale Qt reports for the session (LC_ALL, LC_MESSAGES, LANG, and LANGUAGE
// where it says more), mapped onto the identifiers the language files are chosen by.
#include <cstdint>

class QLocale;

inline constexpr std::uint16_t LangIdEnglishUnitedStates = 0x0409;

std::uint16_t LanguageIdOf(const QLocale& locale);
// LanguageIdOf the system locale.
std::uint16_t UserLanguageId();
