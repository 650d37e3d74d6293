/*
 * Finds parameters in an array of "name=value" strings and returns the value as text, as a typed
 * value or as a number from a table of names. The look-ups go through one scan, which gives an
 * index; the value is then a pointer to the character after the entry's first "=", so it points
 * into the caller's string and must not be freed. Typed reads pass that text to
 * XLTUTF8ToTypeValue, and enumerated reads match it against table rows. No state is kept, but
 * taking an entry's name cuts the entry in place, so its value has to be taken first.
 */
#include "typed/nvp.h"

#include <cstring>

#include "platform/alloc.h"
#include "platform/crt.h"
#include "strings/xsv.h"
#include "typed/value.h"

namespace brel {
namespace {

// The entry's name and its "=" against the request, a character at a time, so the compare
// stops at the request's terminator. A request that is exactly the name matches, and so does
// one that goes on past the "=".
bool NameMatches(const char *entry, uint32_t length, const char *name, bool fold) {
    // The bound is inclusive because entry[length] is the "=", which still has to be compared with
    // the request's next character.
    for (uint32_t i = 0; i <= length; i++) {
        const char e = fold ? AsciiToLower(entry[i]) : entry[i];
        const char r = fold ? AsciiToLower(name[i]) : name[i];
        // For the entry "abc=1" the length is 3: the request "abc" differs first at index 3 with
        // its terminator and matches, while "ab" ends at index 2 and "abcd" has a "d" at index 3,
        // so both fail.
        if (e != r)
            return r == '\0' && i == length;
    }
    return true;
}

// The items of a bit-set text as a MultiString: split at "|", or at "," when that split left
// the text whole and it holds a ",". Null when neither split gives a list, which includes a
// text past the split's 1024-byte bound: names past a cut would be lost without a word.
char *SplitBitSet(const char *text) {
    // A list that was split has a first item shorter than the text, so strcmp on the start of the
    // list tells whether the separator occurred. The list returned belongs to the caller, who
    // releases it with MemFree.
    char *items = UTF8ConvertXSVToYSV(text, '|', 0, nullptr, nullptr);
    if (items != nullptr && (std::strcmp(items, text) != 0 || std::strchr(text, ',') == nullptr))
        return items;
    MemFree(items);
    items = UTF8ConvertXSVToYSV(text, ',', 0, nullptr, nullptr);
    if (items != nullptr && std::strcmp(items, text) != 0)
        return items;
    MemFree(items);
    return nullptr;
}

}  // namespace

int32_t NVPMatchEnumRow(const char *text, const NVPEnumEntry *table, int32_t rows,
                        int32_t otherwise) {
    // Rows without a name are passed over, so a table may hold values that no text selects. With
    // duplicate names the lowest row wins.
    for (int32_t row = 1; row < rows; row++) {
        if (table[row].name != nullptr && AsciiStrICmp(table[row].name, text) == 0)
            return table[row].value;
    }
    return otherwise;
}

uint32_t NVPGetNameLength(const char *entry) {
    if (entry == nullptr)
        return 0;
    // Only the first "=" counts: "a=b=c" has the name "a" and the value "b=c".
    const char *equals = std::strchr(entry, '=');
    return equals != nullptr ? static_cast<uint32_t>(equals - entry) : 0;
}

int32_t NVPGetParamIndexByUTF8Name(int32_t count, char **array, const char *name,
                                   uint16_t ignoreCase) {
    if (count < 1 || array == nullptr || name == nullptr)
        return -1;
    for (int32_t i = 0; i < count; i++) {
        // Null entries and entries without a name have length 0 and are skipped, but they keep
        // their place in the index returned.
        const uint32_t length = NVPGetNameLength(array[i]);
        if (length != 0 && NameMatches(array[i], length, name, ignoreCase == 1))
            return i;
    }
    return -1;
}

char *NVPGetUTF8ParamValueByUTF8Name(int32_t count, char **array, const char *name,
                                     uint16_t ignoreCase) {
    const int32_t index = NVPGetParamIndexByUTF8Name(count, array, name, ignoreCase);
    return index >= 0 ? NVPGetUTF8ParamValue(array[index]) : nullptr;
}

char *NVPGetUTF8ParamName(char *entry) {
    const uint32_t length = NVPGetNameLength(entry);
    if (length == 0)
        return nullptr;
    // The "=" is overwritten in the caller's string. From then on the entry has no "=" before its
    // terminator, so later look-ups no longer find it and NVPGetUTF8ParamValue gives null for it.
    entry[length] = '\0';
    return entry;
}

char *NVPGetUTF8ParamValue(char *entry) {
    const uint32_t length = NVPGetNameLength(entry);
    // An entry such as "a=" gives a pointer to the empty text, not null, so an empty value differs
    // from a missing one.
    return length != 0 ? entry + length + 1 : nullptr;
}

uint16_t IsValidParam(const char *entry) {
    return NVPGetNameLength(entry) != 0 ? 1 : 0;
}

StatusCode NVPUTF8ToTypeValue(int32_t count, char **array, const char *name, uint16_t ignoreCase,
                              void *value, uint32_t *size, XLTType type) {
    if (array == nullptr || name == nullptr || value == nullptr)
        return StatusInvalidParameter;
    const char *text = NVPGetUTF8ParamValueByUTF8Name(count, array, name, ignoreCase);
    if (text == nullptr)
        return StatusNotFound;
    return XLTUTF8ToTypeValue(text, value, size, type);
}

int32_t NVPGetEnums32Value(int32_t count, char **array, const char *name, uint16_t ignoreCase,
                           const NVPEnumEntry *table, int32_t rows, uint16_t bitSet) {
    if (array == nullptr || name == nullptr || table == nullptr || rows < 2)
        return kNVPEnumError;
    const char *text = NVPGetUTF8ParamValueByUTF8Name(count, array, name, ignoreCase);
    // Row 1 supplies the value for an absent parameter and row 0 the one for a text that no row
    // names, which is why a table needs at least two rows.
    if (text == nullptr)
        return table[1].value;
    if (bitSet != 1)
        return NVPMatchEnumRow(text, table, rows, table[0].value);
    char *items = SplitBitSet(text);
    if (items == nullptr)
        return kNVPEnumError;
    int32_t result = 0;
    // The list ends at an empty item. Names that no row has add no bits here, so row 0 plays no
    // part: with A as 1 and B as 4, "A|B" gives 5 and "A|X" gives 1.
    for (const char *item = items; *item != '\0'; item += std::strlen(item) + 1)
        result |= NVPMatchEnumRow(item, table, rows, 0);
    MemFree(items);
    return result;
}

}  // namespace brel

extern "C" {

// The C entry points forward their arguments unchanged; the argument checks are in the brel
// functions.
int32_t KQNVPGetParamIndexByUTF8Name(int32_t count, char **array, const char *name,
                                     uint16_t ignoreCase) {
    return brel::NVPGetParamIndexByUTF8Name(count, array, name, ignoreCase);
}

char *KQNVPGetUTF8ParamValueByUTF8Name(int32_t count, char **array, const char *name,
                                       uint16_t ignoreCase) {
    return brel::NVPGetUTF8ParamValueByUTF8Name(count, array, name, ignoreCase);
}

char *KQNVPGetUTF8ParamName(char *entry) {
    return brel::NVPGetUTF8ParamName(entry);
}

char *KQNVPGetUTF8ParamValue(char *entry) {
    return brel::NVPGetUTF8ParamValue(entry);
}

uint16_t KQIsValidParam(const char *entry) {
    return brel::IsValidParam(entry);
}

StatusCode KQNVPUTF8ToTypeValue(int32_t count, char **array, const char *name, uint16_t ignoreCase,
                                void *value, uint32_t *size, XLTType type) {
    return brel::NVPUTF8ToTypeValue(count, array, name, ignoreCase, value, size, type);
}

int32_t KQNVPGetEnums32Value(int32_t count, char **array, const char *name, uint16_t ignoreCase,
                             const NVPEnumEntry *table, int32_t rows, uint16_t bitSet) {
    return brel::NVPGetEnums32Value(count, array, name, ignoreCase, table, rows, bitSet);
}
}
