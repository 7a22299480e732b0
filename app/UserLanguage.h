#pragma once
// The user's default language identifier for the language choice: the session's locale as Qt
// reads it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), mapped onto the identifiers the language
// files are chosen by.
#include <cstdint>

class QLocale;

inline constexpr std::uint16_t LangIdEnglishUnitedStates = 0x0409;

std::uint16_t LanguageIdOf(const QLocale& locale);
// LanguageIdOf the system locale.
std::uint16_t UserLanguageId();
