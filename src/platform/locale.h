// The system's language, and numbers read in the C locale whatever locale the host set.
#pragma once

#include <cstdint>

namespace brel {

// The system's default language as a Windows language ID. Linux has no machine-wide setting,
// so it is the process's: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// (LocaleLanguageIDFromName of it); 1033 when none is.
uint16_t LocaleSystemLanguageID();

// The language ID of a locale name ("ll", "ll_CC", with ".codeset" or "@modifier" after it):
// German, English (1033, or 2057 for GB), Spanish, French, Japanese, Korean (1042), Portuguese
// of Brazil, Chinese (2052, or 1028 for TW). C, POSIX, NULL and anything else give 1033.
uint16_t LocaleLanguageIDFromName(const char *name);

// Test seam: the answer of LocaleSystemLanguageID; 0 returns to the environment.
void LocaleSetLanguageIDForTest(uint16_t id);

// strtod in the C locale: the decimal point is "." even when the host called setlocale.
double LocaleStrtod(const char *text, char **end);

}  // namespace brel
