#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "format/dtoa.h"
#include "support/alloc_fail.h"

namespace {

using brel::kFmtModeDecimals;
using brel::kFmtModeDigits;

struct DtoaCase {
    double value;
    int32_t mode;
    int32_t ndigits;
    const char *digits;
    int32_t decpt;
};

TEST(DtoaTest, DigitsAndDecimalPoint) {
    const DtoaCase table[] = {
        {0.0, kFmtModeDigits, 7, "0", 1},
        {0.0, kFmtModeDecimals, 3, "0", 1},
        {1.5, kFmtModeDigits, 7, "15", 1},
        {12345.678, kFmtModeDigits, 7, "1234568", 5},
        {1e-300, kFmtModeDigits, 7, "1", -299},
        {1.5, kFmtModeDecimals, 3, "15", 1},
        {0.5, kFmtModeDecimals, 0, "0", 1},
        {0.7, kFmtModeDecimals, 0, "1", 1},
        {0.001, kFmtModeDecimals, 2, "0", 1},
        {0.005, kFmtModeDecimals, 2, "1", -1},
        {0.25, kFmtModeDecimals, 1, "2", 0},
        {9.5, kFmtModeDigits, 1, "1", 2},    // carry out of the leading digit
        {9.5, kFmtModeDigits, 0, "1", 2},    // 0 digits count as 1
        {2.5, kFmtModeDecimals, 0, "2", 1},  // ties to even
        {3.5, kFmtModeDecimals, 0, "4", 1},
        {34605.0, kFmtModeDigits, 4, "346", 5},  // ties in the integer path
        {9995.0, kFmtModeDigits, 3, "1", 5},
        {9985.0, kFmtModeDigits, 3, "998", 4},
        {123456789012345.0, kFmtModeDigits, 14, "12345678901234", 15},
        {123456789012345.0, kFmtModeDigits, 15, "123456789012345", 15},
        {9007199254740993.0, kFmtModeDigits, 16, "9007199254740992", 16},
        {0.1, kFmtModeDigits, 14, "1", 0},
        {0.1, kFmtModeDigits, 15, "1", 0},
        {0.1, kFmtModeDigits, 20, "10000000000000000555", 0},
        {0.3, kFmtModeDigits, 17, "29999999999999999", 0},
        {5e-324, kFmtModeDigits, 17, "49406564584124654", -323},
        {2.2250738585072014e-308, kFmtModeDigits, 17, "22250738585072014", -307},
        {1.7976931348623157e308, kFmtModeDigits, 17, "17976931348623157", 309},
        {1e23, kFmtModeDigits, 17, "99999999999999992", 23},
        {1e22, kFmtModeDecimals, 2, "1", 23},
        {5e-324, kFmtModeDecimals, 5, "0", 1},
        {0x1p-20, kFmtModeDigits, 30, "95367431640625", -6},  // exact before the digits end
        {1e23, kFmtModeDigits, 30, "99999999999999991611392", 23},
    };
    for (const DtoaCase &c : table) {
        int32_t decpt = 0;
        int32_t sign = 1;
        char *end = nullptr;
        char *digits = brel::FmtDtoa(c.value, c.mode, c.ndigits, &decpt, &sign, &end);
        ASSERT_NE(digits, nullptr);
        EXPECT_STREQ(digits, c.digits) << c.value << " mode " << c.mode << " " << c.ndigits;
        EXPECT_EQ(decpt, c.decpt) << c.value << " mode " << c.mode << " " << c.ndigits;
        EXPECT_EQ(sign, 0);
        EXPECT_EQ(end, digits + std::strlen(digits));
    }
    int32_t decpt = 0;
    int32_t sign = 0;
    EXPECT_STREQ(brel::FmtDtoa(-0.0, kFmtModeDigits, 3, &decpt, &sign, nullptr), "0");
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(decpt, 1);
}

// Mode 2 against glibc's %.*e on both sides of the 14-digit quick-path limit and in long runs
// of exact digits: the digits and the exponent are the whole of the answer.
TEST(DtoaTest, SignificantDigitsMatchGlibc) {
    std::mt19937_64 random(99);
    size_t mismatches = 0;
    for (int i = 0; i < 60000; i++) {
        double v = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFu);
        if (!std::isfinite(v) || v == 0)
            continue;
        int32_t ndigits = 1 + i % 45;
        int32_t decpt = 0;
        int32_t sign = 0;
        std::string digits = brel::FmtDtoa(v, kFmtModeDigits, ndigits, &decpt, &sign, nullptr);
        char glibc[80];
        std::snprintf(glibc, sizeof glibc, "%.*e", ndigits - 1, v);
        std::string want(1, glibc[0]);
        want += std::string(glibc).substr(2, size_t(ndigits - 1));
        want.erase(want.find_last_not_of('0') + 1);
        int32_t wantDecpt = std::atoi(std::strchr(glibc, 'e') + 1) + 1;
        if ((digits != want || decpt != wantDecpt) && mismatches++ < 10)
            ADD_FAILURE() << std::hexfloat << v << " " << ndigits << ": " << digits << " " << decpt
                          << " against " << glibc;
    }
    EXPECT_EQ(mismatches, 0u);
}

struct FillCase {
    double value;
    int32_t ndigits;
    int32_t conversion;
    const char *digits;  // as far as written
    int64_t decpt;
    int64_t length;
};

TEST(DtoaTest, AlternateFormFillsWithZeros) {
    const FillCase table[] = {
        {1.5, 3, 'f', "1500", 1, 4}, {0.001, 2, 'f', "0", -1, 1},   {1.5, 7, 'e', "1500000", 1, 7},
        {0.0, 6, 'f', "0", 1, 7},  // not filled: the places are counted
        {0.0, 0, 'g', "0", 1, 0},    {9.999, 2, 'f', "1000", 2, 4},  // the carry adds a place
        {-2.0, 3, 'e', "200", 1, 3},
    };
    for (const FillCase &c : table) {
        char sign = 'x';
        int64_t decpt = 0;
        int64_t length = 0;
        char *digits = brel::FmtFloatToDigits(c.value, c.ndigits, brel::kFmtFlagAlternate, &sign,
                                              &decpt, c.conversion, &length);
        ASSERT_NE(digits, nullptr);
        EXPECT_EQ(std::string(digits, std::strlen(c.digits)), c.digits) << c.value;
        EXPECT_EQ(decpt, c.decpt) << c.value;
        EXPECT_EQ(length, c.length) << c.value;
        EXPECT_EQ(sign, c.value < 0 ? '-' : '\0');
    }
}

TEST(DtoaTest, ExponentText) {
    struct {
        int32_t exponent;
        char letter;
        const char *want;
    } const table[] = {
        {0, 'e', "e+00"}, {-5, 'e', "e-05"}, {300, 'E', "E+300"}, {-300, 'e', "e-300"}};
    for (const auto &c : table) {
        char out[8] = {};
        int32_t length = brel::FmtExponent(out, c.exponent, c.letter);
        EXPECT_EQ(std::string(out, size_t(length)), c.want);
    }
}

uint64_t HeapBlocks() {
    uint64_t total = 0;
    for (int32_t k = 0; k < 16; k++)
        total += brel::FmtDtoaHeapBlocks(k);
    return total;
}

TEST(DtoaTest, ExactPathReusesItsBlocks) {
    std::mt19937_64 random(5);
    std::vector<double> values;
    for (int i = 0; i < 500; i++) {
        double v = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFu);
        if (std::isfinite(v) && v != std::floor(v))
            values.push_back(v);
    }
    // A fresh thread, so the count starts from empty pools.
    std::thread([&] {
        auto convertAll = [&] {
            int32_t decpt = 0;
            int32_t sign = 0;
            for (double v : values) {
                brel::FmtDtoa(v, kFmtModeDigits, 20, &decpt, &sign, nullptr);
                brel::FmtDtoa(v, kFmtModeDecimals, 30, &decpt, &sign, nullptr);
            }
        };
        convertAll();
        uint64_t afterFirst = HeapBlocks();
        EXPECT_GT(afterFirst, 0u);
        for (int round = 0; round < 20; round++)
            convertAll();
        EXPECT_EQ(HeapBlocks(), afterFirst);
    }).join();
}

TEST(DtoaTest, NoBlockMeansNoDigits) {
    int32_t decpt = 0;
    int32_t sign = 0;
    EXPECT_EQ(brel::FmtDtoa(1.5, kFmtModeDigits, 131100, &decpt, &sign, nullptr), nullptr);
    EXPECT_NE(brel::FmtDtoa(1.5, kFmtModeDigits, 131099, &decpt, &sign, nullptr), nullptr);
    EXPECT_EQ(brel::FmtDtoa(1.5, kFmtModeDecimals, INT64_C(1) << 40, &decpt, &sign, nullptr),
              nullptr);
    // A zero needs no block at all.
    std::thread([&] {
        brel::test::AllocFailGuard guard(0);
        EXPECT_STREQ(brel::FmtDtoa(0.0, kFmtModeDecimals, 3, &decpt, &sign, nullptr), "0");
        EXPECT_EQ(decpt, 1);
        EXPECT_EQ(brel::FmtDtoa(1.5, kFmtModeDecimals, 3, &decpt, &sign, nullptr), nullptr);
    }).join();
    // Every allocation of the exact path failing in turn, from empty pools.
    for (int64_t successes = 0; successes < 12; successes++) {
        std::thread([&] {
            brel::test::AllocFailGuard guard(successes);
            char *digits = brel::FmtDtoa(1e-300, kFmtModeDigits, 25, &decpt, &sign, nullptr);
            if (digits != nullptr) {
                EXPECT_STREQ(digits, "1000000000000000025059092");
            }
        }).join();
    }
}

}  // namespace
