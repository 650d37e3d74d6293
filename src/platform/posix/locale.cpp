#include "platform/locale.h"

#include <locale.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>

#include "platform/crt.h"

namespace brel {
namespace {

constinit std::atomic<uint16_t> gTestLanguageID{0};
constinit std::atomic<locale_t> gCLocale{locale_t(0)};

constexpr uint16_t kEnglishUS = 1033;

// A territory of NULL matches any territory, and none; rows with a territory come first.
struct LanguageRow {
    const char *language;
    const char *territory;
    uint16_t id;
};
constexpr LanguageRow kLanguages[] = {
    {"en", "GB", 2057},    {"pt", "BR", 1046},    {"zh", "TW", 1028},    {"de", nullptr, 1031},
    {"en", nullptr, 1033}, {"es", nullptr, 1034}, {"fr", nullptr, 1036}, {"ja", nullptr, 1041},
    {"ko", nullptr, 1042}, {"zh", nullptr, 2052},
};

// True when `part` (length `n`) is `word`, ignoring ASCII case.
bool PartIs(const char *part, size_t n, const char *word) {
    return std::strlen(word) == n && AsciiStrNICmp(part, word, n) == 0;
}

locale_t CLocale() {
    locale_t c = gCLocale.load(std::memory_order_acquire);
    if (c != locale_t(0))
        return c;
    // Made once and kept for the life of the process; a thread that loses the race frees its own.
    locale_t made = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (made == locale_t(0))
        return locale_t(0);
    if (!gCLocale.compare_exchange_strong(c, made, std::memory_order_acq_rel)) {
        freelocale(made);
        return c;
    }
    return made;
}

}  // namespace

uint16_t LocaleLanguageIDFromName(const char *name) {
    if (name == nullptr)
        return kEnglishUS;
    const size_t languageLength = std::strcspn(name, "_.@");
    const char *territory = name[languageLength] == '_' ? name + languageLength + 1 : nullptr;
    const size_t territoryLength = territory != nullptr ? std::strcspn(territory, ".@") : 0;
    for (const LanguageRow &row : kLanguages) {
        if (!PartIs(name, languageLength, row.language))
            continue;
        if (row.territory == nullptr ||
            (territory != nullptr && PartIs(territory, territoryLength, row.territory)))
            return row.id;
    }
    return kEnglishUS;
}

uint16_t LocaleSystemLanguageID() {
    if (uint16_t id = gTestLanguageID.load(std::memory_order_acquire); id != 0)
        return id;
    // Plain getenv: the result is one of a fixed set of IDs, so the variables cannot steer
    // anything a setuid caller relies on, and the user's language should hold there too.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return LocaleLanguageIDFromName(value);
    }
    return kEnglishUS;
}

void LocaleSetLanguageIDForTest(uint16_t id) {
    gTestLanguageID.store(id, std::memory_order_release);
}

double LocaleStrtod(const char *text, char **end) {
    locale_t c = CLocale();
    return c != locale_t(0) ? strtod_l(text, end, c) : strtod(text, end);
}

}  // namespace brel
