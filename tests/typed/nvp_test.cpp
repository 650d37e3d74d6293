#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qxbrel64/typed.h"
#include "support/alloc_fail.h"

namespace {

// A parameter array over texts the test owns, so that entries may be cut in place.
class Params {
public:
    Params(std::initializer_list<const char *> entries) {
        for (const char *entry : entries)
            texts_.emplace_back(entry != nullptr ? entry : "");
        size_t i = 0;
        for (const char *entry : entries)
            pointers_.push_back(entry != nullptr ? texts_[i++].data() : (i++, nullptr));
    }
    char **Array() { return pointers_.data(); }
    int32_t Count() const { return int32_t(pointers_.size()); }

private:
    std::vector<std::string> texts_;
    std::vector<char *> pointers_;
};

TEST(NVPLookUp, ByName) {
    Params params({"a=1", "B=2", "=3", "c", nullptr, "\xC3\x89t\xC3\xA9=4", "x=first", "X=second",
                   "x=third", "long=7"});
    struct Case {
        const char *name;
        uint16_t ignoreCase;
        int32_t index;
        const char *value;
    };
    const Case cases[] = {
        {"a", 0, 0, "1"},
        {"A", 0, -1, nullptr},
        {"A", 1, 0, "1"},
        {"b", 0, -1, nullptr},
        {"b", 1, 1, "2"},
        {"b", 2, -1, nullptr},  // only 1 switches case folding on
        {"B", 0, 1, "2"},
        {"B=", 0, 1, "2"},
        {"B=zz", 0, 1, "2"},
        {"B2", 0, -1, nullptr},
        {"Ba", 1, -1, nullptr},
        {"", 0, -1, nullptr},
        {"", 1, -1, nullptr},
        {"=3", 0, -1, nullptr},
        {"=", 0, -1, nullptr},
        {"c", 0, -1, nullptr},
        {"\xC3\x89t\xC3\xA9", 0, 5, "4"},
        {"\xC3\xA9t\xC3\xA9", 1, -1, nullptr},  // folding is ASCII only
        {"\xC3\x89T\xC3\xA9", 1, 5, "4"},
        {"x", 0, 6, "first"},
        {"X", 0, 7, "second"},
        {"X", 1, 6, "first"},
        {"lo", 0, -1, nullptr},
        {"long", 0, 9, "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ignoreCase " + std::to_string(c.ignoreCase));
        EXPECT_EQ(
            KQNVPGetParamIndexByUTF8Name(params.Count(), params.Array(), c.name, c.ignoreCase),
            c.index);
        const char *value =
            KQNVPGetUTF8ParamValueByUTF8Name(params.Count(), params.Array(), c.name, c.ignoreCase);
        if (c.value == nullptr)
            EXPECT_EQ(value, nullptr);
        else
            EXPECT_STREQ(value, c.value);
    }
    EXPECT_EQ(KQNVPGetParamIndexByUTF8Name(1, params.Array(), "B", 0), -1) << "past the count";
    EXPECT_EQ(KQNVPGetParamIndexByUTF8Name(0, params.Array(), "a", 0), -1);
    EXPECT_EQ(KQNVPGetParamIndexByUTF8Name(-1, params.Array(), "a", 0), -1);
    EXPECT_EQ(KQNVPGetParamIndexByUTF8Name(params.Count(), nullptr, "a", 0), -1);
    EXPECT_EQ(KQNVPGetParamIndexByUTF8Name(params.Count(), params.Array(), nullptr, 0), -1);
    EXPECT_EQ(KQNVPGetUTF8ParamValueByUTF8Name(params.Count(), nullptr, "a", 0), nullptr);
}

TEST(NVPEntry, NameValueAndValidity) {
    struct Case {
        const char *entry;
        uint16_t valid;
        const char *name;  // what ParamName leaves, NULL when it refuses
        const char *value;
    };
    const Case cases[] = {
        {"x=1", 1, "x", "1"},        {"x=", 1, "x", ""},
        {"x==y", 1, "x", "=y"},      {"long name=a=b", 1, "long name", "a=b"},
        {"=3", 0, nullptr, nullptr}, {"c", 0, nullptr, nullptr},
        {"", 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        std::string text = c.entry;
        EXPECT_EQ(KQIsValidParam(text.c_str()), c.valid);
        char *value = KQNVPGetUTF8ParamValue(text.data());
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr);
        } else {
            EXPECT_EQ(value, text.data() + std::strlen(c.name) + 1);
            EXPECT_STREQ(value, c.value);
        }
        char *name = KQNVPGetUTF8ParamName(text.data());
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(text, c.entry) << "an entry without a name is left alone";
        } else {
            EXPECT_EQ(name, text.data());
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(name + std::strlen(c.name) + 1, c.value) << "only the = is cut";
        }
    }
    EXPECT_EQ(KQIsValidParam(nullptr), 0);
    EXPECT_EQ(KQNVPGetUTF8ParamName(nullptr), nullptr);
    EXPECT_EQ(KQNVPGetUTF8ParamValue(nullptr), nullptr);
}

TEST(NVPTypedValue, ThroughTheTypedConversion) {
    Params params({"port=70000", "Count=42", "flag=yes"});
    struct Case {
        const char *name;
        uint16_t ignoreCase;
        XLTType type;
        StatusCode status;
        uint32_t size;  // afterwards; 99 is the capacity, kept when the name is absent
        uint16_t value;
    };
    const Case cases[] = {
        {"port", 0, XLTTypeU16, StatusAboveRange, 2, 0},
        {"count", 1, XLTTypeU16, StatusSuccess, 2, 42},
        {"count", 0, XLTTypeU16, StatusNotFound, 99, 0},
        {"missing", 1, XLTTypeU16, StatusNotFound, 99, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t buffer[99] = {};
        uint32_t size = sizeof buffer;
        EXPECT_EQ(KQNVPUTF8ToTypeValue(params.Count(), params.Array(), c.name, c.ignoreCase, buffer,
                                       &size, c.type),
                  c.status);
        EXPECT_EQ(size, c.size);
        uint16_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        EXPECT_EQ(value, c.value) << "stored only on success";
    }
    // The same text and type straight through the converter give the same answers.
    uint16_t direct = 0;
    uint32_t directSize = sizeof direct;
    uint16_t viaName = 0;
    uint32_t viaSize = sizeof viaName;
    EXPECT_EQ(KQXLTUTF8ToTypeValue("yes", &direct, &directSize, XLTTypeBool),
              KQNVPUTF8ToTypeValue(params.Count(), params.Array(), "flag", 0, &viaName, &viaSize,
                                   XLTTypeBool));
    EXPECT_EQ(directSize, viaSize);
    EXPECT_EQ(direct, viaName);

    uint16_t value = 0;
    uint32_t size = sizeof value;
    EXPECT_EQ(KQNVPUTF8ToTypeValue(params.Count(), nullptr, "port", 0, &value, &size, XLTTypeU16),
              StatusInvalidParameter);
    EXPECT_EQ(
        KQNVPUTF8ToTypeValue(params.Count(), params.Array(), nullptr, 0, &value, &size, XLTTypeU16),
        StatusInvalidParameter);
    EXPECT_EQ(
        KQNVPUTF8ToTypeValue(params.Count(), params.Array(), "port", 0, nullptr, &size, XLTTypeU16),
        StatusInvalidParameter);
}

// Row 0: no row matched; row 1: the parameter is absent. Row 0's name is never compared.
const NVPEnumEntry kTable[] = {{"ghost", -1}, {"low", 1}, {"mid", 2}, {"high", 4}};

TEST(NVPEnum, SingleChoiceAndBitSet) {
    const std::string justFits = "low|" + std::string(1016, 'a') + "|mid";
    const std::string tooLong = justFits + " ";
    const std::string longItem = "low|" + std::string(300, 'm') + "|mid";
    struct Case {
        const char *name;
        std::string entry;  // empty: the parameter is absent
        uint16_t bitSet;
        int32_t expected;
    };
    const Case cases[] = {
        {"single: name ignoring case", "mode=MID", 0, 2},
        {"single: row 1 matches too", "mode=low", 0, 1},
        {"single: no row", "mode=none", 0, -1},
        {"single: row 0's name", "mode=ghost", 0, -1},
        {"single: empty text", "mode=", 0, -1},
        {"single: a list is one text", "mode=low|high", 0, -1},
        {"single: bitSet 2 is not 1", "mode=low|high", 2, -1},
        {"single: absent", "", 0, 1},
        {"bit set: absent", "", 1, 1},
        {"bit set: low|high", "mode=low|high", 1, 5},
        {"bit set: case", "mode=LOW|High", 1, 5},
        {"bit set: low,mid", "mode=low,mid", 1, 3},
        {"bit set: low | bogus", "mode=low | bogus", 1, 1},
        {"bit set: low alone", "mode=low", 1, 1},
        {"bit set: repeated", "mode=low|low", 1, 1},
        {"bit set: only |", "mode=|", 1, 0},
        {"bit set: only ,", "mode=,", 1, 0},
        {"bit set: empty", "mode=", 1, 0},
        {"bit set: space then low,mid", "mode= low,mid", 1, 0},
        {"bit set: | takes precedence", "mode=low,mid|high", 1, 4},
        {"bit set: row 0 never matches", "mode=ghost|low", 1, 1},
        {"bit set: 1024 bytes", "mode=" + justFits, 1, 3},
        {"bit set: 1025 bytes", "mode=" + tooLong, 1, INT32_MIN},
        {"bit set: an item past 260 characters", "mode=" + longItem, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool absent = c.entry.empty();
        Params params({"other=high", absent ? "mode2=low" : c.entry.c_str(), "last=mid"});
        EXPECT_EQ(
            KQNVPGetEnums32Value(params.Count(), params.Array(), "mode", 0, kTable, 4, c.bitSet),
            c.expected);
    }
}

TEST(NVPEnum, Refusals) {
    Params params({"mode=low"});
    char **array = params.Array();
    EXPECT_EQ(KQNVPGetEnums32Value(1, array, "MODE", 1, kTable, 4, 0), 1);
    EXPECT_EQ(KQNVPGetEnums32Value(1, array, "MODE", 0, kTable, 4, 0), 1) << "absent: row 1";
    EXPECT_EQ(KQNVPGetEnums32Value(0, array, "mode", 0, kTable, 4, 0), 1) << "no entries: absent";
    EXPECT_EQ(KQNVPGetEnums32Value(1, nullptr, "mode", 0, kTable, 4, 0), INT32_MIN);
    EXPECT_EQ(KQNVPGetEnums32Value(1, array, nullptr, 0, kTable, 4, 0), INT32_MIN);
    EXPECT_EQ(KQNVPGetEnums32Value(1, array, "mode", 0, nullptr, 4, 0), INT32_MIN);
    EXPECT_EQ(KQNVPGetEnums32Value(1, array, "mode", 0, kTable, 1, 0), INT32_MIN);
    // Only rows below the count are read.
    EXPECT_EQ(KQNVPGetEnums32Value(1, array, "mode", 0, kTable, 2, 0), 1);
    Params high({"mode=high"});
    EXPECT_EQ(KQNVPGetEnums32Value(1, high.Array(), "mode", 0, kTable, 3, 0), -1);
}

TEST(NVPEnum, NoItemListIsAnError) {
    Params pipe({"mode=low|high"});
    Params comma({"mode=low,mid"});
    struct Case {
        const char *name;
        Params *params;
        int64_t successes;  // internal allocations allowed
        int32_t expected;
    };
    // Each split takes two blocks: the working copy and the list.
    const Case cases[] = {
        {"| split fails", &pipe, 1, INT32_MIN},
        {"| split made", &pipe, 2, 5},
        {", split fails", &comma, 3, INT32_MIN},
        {", split made", &comma, 4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t result = 0;
        {
            brel::test::AllocFailGuard guard(c.successes);
            result = KQNVPGetEnums32Value(1, c.params->Array(), "mode", 0, kTable, 4, 1);
        }
        EXPECT_EQ(result, c.expected);
    }
}

}  // namespace
