#pragma once
// The user's default language identifier, as the window's language choice expects it, taken
// from the locale environment the way the C library chooses the language of messages.
#include <cstdint>
#include <functional>
#include <string>

// getEnv: looks a variable up (std::getenv by default); nullptr or "" means unset.
std::uint16_t LocaleLanguageId(const std::function<const char*(const char*)>& getEnv);
std::uint16_t LocaleLanguageId();
