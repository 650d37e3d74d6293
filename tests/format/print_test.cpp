#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "format/print.h"
#include "qxbrel64/format.h"
#include "support/alloc_fail.h"

namespace {

// The engine's text for a format, checking that the count is what was stored.
std::string Print(const char *format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    uint32_t count = KQvsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    EXPECT_EQ(count, std::strlen(buffer)) << format;
    return std::string(buffer, count);
}

std::string Glibc(const char *format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer, size_t(std::max(n, 0)));
}

template <typename Value>
struct Case {
    const char *format;
    Value value;
    const char *want;
};

template <typename Value>
void CheckTable(const std::vector<Case<Value>> &table) {
    for (const Case<Value> &c : table)
        EXPECT_EQ(Print(c.format, c.value), c.want) << c.format;
}

TEST(PrintTest, IntegerConversions) {
    CheckTable<int32_t>({
        {"%d", INT32_MIN, "-2147483648"},
        {"%i", 42, "42"},
        {"%D", -7, "-7"},
        {"%u", -1, "4294967295"},
        {"%U", 5, "5"},
        {"%hd", 65535, "-1"},
        {"%hu", 65535, "65535"},
        {"%hx", 0x12345, "2345"},
        {"%hhd", 300, "300"},
        {"%hld", 65535, "65535"},  // l beats h
        {"%hD", 65535, "65535"},   // D implies l
        {"%.0d", 0, ""},
        {"%5.0d", 0, "     "},
        {"%#o", 8, "010"},
        {"%#o", 0, "0"},
        {"%#.0o", 0, ""},
        {"%O", 8, "10"},
        {"%#x", 0, "0"},
        {"%#x", 255, "0xff"},
        {"%#X", 255, "0XFF"},
        {"%#06x", 255, "0x00ff"},
        {"%#.5x", 0x12, "0x012"},
        {"%.3d", -5, "-05"},
        {"%+.3d", 5, "+05"},
        {"%08.3d", 5, "     005"},
        {"%05d", -42, "-0042"},
        {"%-05d", 42, "42   "},
        {"% d", 42, " 42"},
        {"%+ d", 42, "+42"},
        {"% +d", 42, "+42"},
        {"%+u", 42, "42"},
        {"%+x", 42, "2a"},
        {"%c", 0x141, "A"},
        {"%3c", 'z', "  z"},
        {"%05c", 'z', "0000z"},
    });
}

TEST(PrintTest, SixtyFourBitArgumentsPrintTheirLow32Bits) {
    EXPECT_EQ(Print("%ld", int64_t{0x1FFFFFFFF}), "-1");
    EXPECT_EQ(Print("%lld|%d", int64_t{0x100000005}, 6), "5|6");
    EXPECT_EQ(Print("%p", reinterpret_cast<void *>(uintptr_t{0x12345ABCDEF})), "0x45abcdef");
    EXPECT_EQ(Print("%p", nullptr), "0x0");
    EXPECT_EQ(Print("%+p", reinterpret_cast<void *>(uintptr_t{255})), "0xff");
}

TEST(PrintTest, StringsAndOtherCharacters) {
    CheckTable<const char *>({
        {"%s", "text", "text"},
        {"%s", nullptr, "(null)"},
        {"%.3s", nullptr, "(nu"},
        {"%05s", "ab", "000ab"},
        {"%-4s|", "ab", "ab  |"},
        {"%+s", "ab", "ab"},
        {"%ls", "ab", "ab"},
        {"%.0s", "ab", ""},
        {"%y%s", "!", "y!"},  // takes no argument
        {"%5y%s", "", "    y"},
        {"%-5y%s", "", "y    "},
        {"%05y%s", "", "0000y"},
        {"%%%s", "", "%"},
        {"%zu%s", "", "zu"},
        {"%I64d%s", "", "I64d"},
        {"%F%s", "", "F"},
        {"%1$s", "", "$s"},
    });
    // With a precision the text need not be terminated.
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(Print("%.3s", unterminated), "abc");
    EXPECT_EQ(Print("no conversions"), "no conversions");
    EXPECT_EQ(Print("end %"), "end ");
    EXPECT_EQ(Print("%-"), "");
}

TEST(PrintTest, WideStrings) {
    CheckTable<const char16_t *>({
        {"%S", u"wide", "wide"},
        {"%S", nullptr, "(null)"},
        {"%S", u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
        {"%.2S", u"\u20acx", "\xe2\x82"},  // the precision counts bytes
        {"%6S|", u"\u00e9", "    \xc3\xa9|"},
    });
}

TEST(PrintTest, UnpairedSurrogateStopsThePrint) {
    const char16_t bad[] = {u'x', 0xD800, u'y', 0};
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, "ab%S%Scd%d", u"ok", bad, 5), 4u);
    EXPECT_STREQ(buffer, "abok");
}

TEST(PrintTest, WideBlockThatCannotBeHadStopsThePrint) {
    char buffer[32];
    {
        brel::test::AllocFailGuard guard(0);
        EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, "ab%Scd", u"x"), 2u);
    }
    EXPECT_STREQ(buffer, "ab");
}

TEST(PrintTest, FloatingPointConversions) {
    const double inf = HUGE_VAL;
    CheckTable<double>({
        {"%f", 1.5, "1.500000"},
        {"%.3f", 1.5, "1.500"},
        {"%f", 1e20, "100000000000000000000.000000"},
        {"%.0f", 0.5, "0"},
        {"%.0f", 1.5, "2"},
        {"%.0f", 2.5, "2"},
        {"%.0f", 0.3, "0"},
        {"%.0f", 0.7, "1"},
        {"%.1f", 0.25, "0.2"},
        {"%.1f", 0.35, "0.3"},
        {"%.2f", 0.001, "0.00"},
        {"%.2f", 0.005, "0.01"},
        {"%.2f", 9.999, "10.00"},
        {"%#.0f", 3.0, "3."},
        {"%#.0f", 0.0, "0."},
        {"%#.0f", 0.3, "0."},
        {"%.3f", -0.0001, "-0.000"},
        {"%f", -0.0, "0.000000"},
        {"%e", 1.5, "1.5e+00"},
        {"%e", 0.0, "0e+00"},
        {"%#e", 0.0, "0.000000e+00"},
        {"%#.0e", 0.0, "0.e+00"},
        {"%E", 12345.678, "1.234568E+04"},
        {"%e", 1e-300, "1e-300"},
        {"%.0e", 9.5, "1e+01"},
        {"%g", 100000.0, "100000"},
        {"%g", 1000000.0, "1e+06"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-05"},
        {"%g", 0.0, "0"},
        {"%G", 1e-10, "1E-10"},
        {"%.0g", 5.0, "5e+00"},
        {"%.0g", 0.5, "0.5"},
        {"%.0g", 0.0, "0e+00"},
        {"%.0g", 2.5, "2e+00"},
        {"%#g", 1.5, "1.50000"},
        {"%#g", 0.0, "0.00000"},
        {"%#.0g", 0.0, "0.e+00"},  // the text wins over the size
        {"%#.2g", 99.5, "1.0e+02"},
        {"%.4g", 34605.0, "3.46e+04"},  // a tie: no trailing zero
        {"%+.1f", 2.0, "+2.0"},
        {"% e", 2.0, " 2e+00"},
        {"%08.2f", -1.5, "-0001.50"},
        {"%-8.2f|", 1.5, "1.50    |"},
        {"%f", inf, "Inf"},
        {"%f", -inf, "-Inf"},
        {"%+f", inf, "+Inf"},
        {"%06f", -inf, "-00Inf"},
        {"%E", inf, "Inf"},
        {"%.3f", std::nan(""), "NaN"},
        {"%e", -std::nan(""), "NaN"},
        {"% g", std::nan(""), " NaN"},
        {"%.3e", 4.9406564584124654e-324, "4.941e-324"},
    });
}

TEST(PrintTest, SeveralArgumentsStarsAndCounts) {
    EXPECT_EQ(Print("%s=%d (%x) %.2f %c", "v", -3, 255u, 0.125, '!'), "v=-3 (ff) 0.12 !");
    EXPECT_EQ(Print("%*d|", -5, 1), "1    |");
    EXPECT_EQ(Print("%*d|", 4, 1), "   1|");
    EXPECT_EQ(Print("%.*d|", -1, 7), "7|");
    EXPECT_EQ(Print("%.*f|", 2, 1.0), "1.00|");
    EXPECT_EQ(Print("%-*.*s|", 4, 2, "abc"), "ab  |");
    EXPECT_EQ(Print("%5-d|", 1), "1    |");  // flags may follow the width

    int32_t full = -1;
    int16_t shortCount = -1;
    int32_t longCount = -1;
    EXPECT_EQ(Print("abc%n%d%hn%ln", &full, 12, &shortCount, &longCount), "abc12");
    EXPECT_EQ(full, 3);
    EXPECT_EQ(shortCount, 5);
    EXPECT_EQ(longCount, 5);
}

TEST(PrintTest, CutOffOutputIsCountedButNotStored) {
    char buffer[16];
    int32_t total = 0;
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(KQsnprintf(buffer, 5, "0123456789%n", &total), 4u);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(total, 10);
    EXPECT_EQ(KQsnprintf(nullptr, 5, "0123456789"), 4u);
    EXPECT_EQ(KQsnprintf(nullptr, 100, "0123456789"), 10u);
    EXPECT_EQ(KQsnprintf(nullptr, 1, "0123456789"), 0u);
    EXPECT_EQ(KQsnprintf(buffer, 1, "0123456789"), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '1');

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(KQsnprintf(buffer, 0, "0123456789"), 0u);
    EXPECT_EQ(buffer[0], '#');
    // Above 2^31 there is no room: only the terminator.
    EXPECT_EQ(KQsnprintf(buffer, 0x80000001u, "0123456789"), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
    // A cut in the middle of a conversion or of a UTF-8 sequence.
    EXPECT_EQ(KQsnprintf(buffer, 4, "%5d", 42), 3u);
    EXPECT_STREQ(buffer, "   ");
    EXPECT_EQ(KQsnprintf(buffer, 3, "a%S", u"\u20ac"), 2u);
    EXPECT_STREQ(buffer, "a\xe2");

    EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, "ab%"), 2u);
    EXPECT_STREQ(buffer, "ab");
}

TEST(PrintTest, ExtremeWidthsAndPrecisionsSaturate) {
    char buffer[100];
    uint32_t total = 0;
    EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, "%4294967301d%n", 7, &total), 99u);
    EXPECT_EQ(total, uint32_t{INT32_MAX});
    EXPECT_EQ(std::string(buffer, 3), "   ");

    EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, "%*d%n", INT32_MIN, 7, &total), 99u);
    EXPECT_EQ(buffer[0], '7');
    EXPECT_EQ(total, uint32_t{INT32_MAX});

    EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, "%.99999999999d%n", 7, &total), 99u);
    EXPECT_EQ(std::string(buffer, 2), "00");
    EXPECT_EQ(total, uint32_t{INT32_MAX});

    // A running count beyond 32 bits is stored as the largest count, never wrapped.
    KQsnprintf(nullptr, 0, "%2147483647d%2147483647d%2147483647d%n", 1, 2, 3, &total);
    EXPECT_EQ(total, UINT32_MAX);

    // Digits that no block can hold end the print instead of printing a wrong value.
    EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, "x%.2147483647fy", 1e300), 1u);
    EXPECT_STREQ(buffer, "x");
    EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, "x%.2147483647ey", 1.5), 1u);
    EXPECT_STREQ(buffer, "x");
    // A zero value needs no block: its places are zeros.
    EXPECT_EQ(KQsnprintf(buffer, sizeof buffer, "%.2147483647f%n", 0.0, &total), 99u);
    EXPECT_EQ(std::string(buffer, 4), "0.00");
    EXPECT_EQ(total, 2147483649u);
}

TEST(PrintTest, LongestDigitTextPrintsAndOneMoreStops) {
    std::vector<char> buffer(140000);
    uint32_t size = uint32_t(buffer.size());
    EXPECT_EQ(KQsnprintf(buffer.data(), size, "%#.131098e", 1.5), 131100u + 4);
    EXPECT_EQ(std::string(buffer.data(), 4), "1.50");
    EXPECT_EQ(std::string(buffer.data() + 131100, 4), "e+00");
    EXPECT_EQ(KQsnprintf(buffer.data(), size, "a%.131099e", 1.5), 1u);
    EXPECT_EQ(KQsnprintf(buffer.data(), size, "a%.131099g", 1.5), 1u + 3);  // 131,099 digits
    EXPECT_EQ(KQsnprintf(buffer.data(), size, "a%.131100g", 1.5), 1u);
    // In mode 3 the integer digits count too.
    EXPECT_EQ(KQsnprintf(buffer.data(), size, "%.131098f", 1.5), 131100u);
    EXPECT_EQ(KQsnprintf(buffer.data(), size, "a%.131099f", 1.5), 1u);
    EXPECT_EQ(KQsnprintf(buffer.data(), size, "%.131099f", 0.5), 131101u);
}

// Fixed-seed doubles of every kind: random bit patterns, subnormals, huge values, ties,
// decimal-looking values and integers around 2^53.
std::vector<double> SampleDoubles(size_t count) {
    std::mt19937_64 random(20270101);
    std::vector<double> values;
    while (values.size() < count) {
        uint64_t bits = random();
        double v = 0;
        switch (values.size() % 8) {
        case 0:
        case 1:
            v = std::bit_cast<double>(bits);
            break;
        case 2:
            v = std::bit_cast<double>(bits & 0x800FFFFFFFFFFFFFu);
            break;
        case 3:
            v = double(int64_t(bits % 2000001) - 1000000) / 100;
            break;
        case 4:
            v = std::ldexp(double(bits % 100000), -int(bits >> 60));
            break;
        case 5:
            v = double((uint64_t{1} << 53) + (bits % 4096) - 2048) * (bits >> 63 ? 1 : 2);
            break;
        case 6:
            v = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFu) |
                                      (uint64_t(0x430 + (bits >> 55) % 0x3BF) << 52));
            break;
        case 7:
            v = double(bits % 1000000) + 0.5;
            break;
        }
        if (std::isfinite(v) && !(v == 0 && std::signbit(v)))
            values.push_back(v);
    }
    return values;
}

TEST(PrintDifferentialTest, FloatsMatchGlibcWhereThePartsMakeThemEqual) {
    std::vector<double> values = SampleDoubles(120000);
    std::mt19937 random(7);
    const char *flags[] = {"", "-", "+", " ", "0", "+0", "-+"};
    char engineFormat[32];
    char glibcFormat[32];
    size_t mismatches = 0;
    for (size_t i = 0; i < values.size(); i++) {
        double v = values[i];
        const char *flag = flags[random() % 7];
        int width = int(random() % 30);
        int kind = int(i % 3);
        int precision = int(random() % 25);
        if (kind == 0) {
            if (std::fabs(v) >= 1e40)
                precision %= 4;
            std::snprintf(engineFormat, sizeof engineFormat, "%%%s%d.%df", flag, width, precision);
            std::snprintf(glibcFormat, sizeof glibcFormat, "%s", engineFormat);
        } else if (kind == 1) {
            precision = precision % 24 + 1;  // "%#.0e" keeps its point
            std::snprintf(engineFormat, sizeof engineFormat, "%%#%s%d.%de", flag, width, precision);
            std::snprintf(glibcFormat, sizeof glibcFormat, "%%%s%d.%de", flag, width, precision);
        } else {
            precision = precision % 20 + 1;
            std::snprintf(engineFormat, sizeof engineFormat, "%%%s%d.%dg", flag, width, precision);
            std::snprintf(glibcFormat, sizeof glibcFormat, "%s", engineFormat);
        }
        std::string engine = Print(engineFormat, v);
        std::string glibc = Glibc(glibcFormat, v);
        if (engine != glibc && mismatches++ < 10)
            ADD_FAILURE() << engineFormat << " of " << std::hexfloat << v << ": " << engine
                          << " against " << glibc;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(PrintDifferentialTest, IntegersMatchGlibcInEveryBase) {
    std::mt19937 random(11);
    const char conversions[] = "diuoxX";
    const char *flags[] = {"", "-", "0", "#", "-#", "#0", "+", " ", "+0", "- "};
    size_t mismatches = 0;
    for (int i = 0; i < 60000; i++) {
        char conv = conversions[i % 6];
        const char *flag = flags[random() % 10];
        bool signFlag = std::strpbrk(flag, "+ ") != nullptr;
        int32_t value = int32_t(random());
        if (i % 4 == 0)
            value %= 1000;
        if (i % 16 == 1)
            value = 0;
        bool narrow = random() % 3 == 0;
        int32_t shown = narrow ? int16_t(value) : value;
        std::string format = std::string("%") + flag;
        if (random() % 2)
            format += std::to_string(random() % 20);
        // The sign and the prefix count against a precision, and "%#.0o" of 0 is empty:
        // those differ from C by design and are in the tables above.
        bool signPrinted = (conv == 'd' || conv == 'i') && (signFlag || shown < 0);
        bool prefixPrinted = (conv == 'x' || conv == 'X') && std::strchr(flag, '#') && value != 0;
        if (!signPrinted && !prefixPrinted && random() % 2) {
            int precision = int(random() % 14);
            if (!(conv == 'o' && precision == 0 && shown == 0))
                format += "." + std::to_string(precision);
        }
        if (narrow)
            format += "h";
        format += conv;
        std::string engine = Print(format.c_str(), value);
        std::string glibc = Glibc(format.c_str(), value);
        if (engine != glibc && mismatches++ < 10)
            ADD_FAILURE() << format << " of " << value << ": " << engine << " against " << glibc;
    }
    EXPECT_EQ(mismatches, 0u);
}

// A second, independent oracle for the digits, and "%.17g" reading back to the same double.
TEST(PrintDifferentialTest, FloatsMatchToCharsAndReadBack) {
    std::vector<double> values = SampleDoubles(40000);
    std::mt19937 random(3);
    size_t mismatches = 0;
    for (size_t i = 0; i < values.size(); i++) {
        double v = values[i];
        int precision = int(random() % 25);
        char chars[512];
        std::string engine;
        if (i % 3 == 0 && std::fabs(v) < 1e40) {
            engine = Print("%.*f", precision, v);
            *std::to_chars(chars, chars + 511, v, std::chars_format::fixed, precision).ptr = 0;
        } else if (i % 3 == 1) {
            engine = Print("%#.*e", precision + 1, v);
            *std::to_chars(chars, chars + 511, v, std::chars_format::scientific, precision + 1)
                 .ptr = 0;
        } else {
            engine = Print("%.*g", precision + 1, v);
            *std::to_chars(chars, chars + 511, v, std::chars_format::general, precision + 1).ptr =
                0;
        }
        if (engine != chars && mismatches++ < 10)
            ADD_FAILURE() << std::hexfloat << v << " P " << precision << ": " << engine
                          << " against " << chars;
        if (std::strtod(Print("%.17g", v).c_str(), nullptr) != v && mismatches++ < 10)
            ADD_FAILURE() << std::hexfloat << v << " does not read back";
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(PrintDifferentialTest, ListedDifferencesFromGlibc) {
    struct Difference {
        std::string engine;
        std::string glibc;
        const char *engineWant;
        const char *glibcWant;
    };
    const Difference table[] = {
        {Print("%.3d", -5), Glibc("%.3d", -5), "-05", "-005"},
        {Print("%#.5x", 0x12), Glibc("%#.5x", 0x12), "0x012", "0x00012"},
        {Print("%#.0o", 0), Glibc("%#.0o", 0), "", "0"},
        {Print("%05s", "ab"), Glibc("%05s", "ab"), "000ab", "   ab"},
        {Print("%p", nullptr), Glibc("%p", nullptr), "0x0", "(nil)"},
        {Print("%.3s", nullptr), Glibc("%.3s", nullptr), "(nu", ""},
        {Print("%hhd", 300), Glibc("%hhd", 300), "300", "44"},
        {Print("%D", 5), Glibc("%D", 5), "5", "%D"},
        {Print("%y"), Glibc("%y"), "y", "%y"},
        {Print("%zu", size_t{5}), Glibc("%zu", size_t{5}), "zu", "5"},
        {Print("%e", 1.5), Glibc("%e", 1.5), "1.5e+00", "1.500000e+00"},
        {Print("%.0g", 5.0), Glibc("%.0g", 5.0), "5e+00", "5"},
        {Print("%f", -0.0), Glibc("%f", -0.0), "0.000000", "-0.000000"},
        {Print("%06f", -HUGE_VAL), Glibc("%06f", -HUGE_VAL), "-00Inf", "  -inf"},
        {Print("%E", std::nan("")), Glibc("%E", std::nan("")), "NaN", "NAN"},
        {Print("%#.2g", 99.5), Glibc("%#.2g", 99.5), "1.0e+02", "1.e+02"},
    };
    for (const Difference &d : table) {
        EXPECT_EQ(d.engine, d.engineWant);
        EXPECT_EQ(d.glibc, d.glibcWant) << d.engineWant;
    }
    // The count is what was stored, not the length of the whole text.
    EXPECT_EQ(KQsnprintf(nullptr, 5, "0123456789"), 4u);
    EXPECT_EQ(std::snprintf(nullptr, 0, "0123456789"), 10);
}

TEST(PrintLockTest, StepCreatesTheLockAndRetriesAfterAFailedCreate) {
    // The test environment has run the load chain; take step 7 down and up again.
    brel::FmtLockDetach();
    brel::FmtLockDetach();                  // nothing left to destroy
    EXPECT_EQ(Print("%.2f", 2.5), "2.50");  // without the lock
    {
        brel::test::AllocFailGuard guard(0);
        EXPECT_EQ(brel::FmtLockAttach(), 0u);  // no stale success from the first run
    }
    EXPECT_EQ(brel::FmtLockAttach(), 1u);
    EXPECT_EQ(brel::FmtLockAttach(), 1u);  // once
    EXPECT_EQ(Print("%.2f", 2.5), "2.50");
}

// The digit state is the thread's own, so prints that run at once keep their digits right
// (and the sanitizers see no shared block).
TEST(PrintLockTest, ThreadsPrintTheSameDigitsAtOnce) {
    std::vector<double> values = SampleDoubles(2000);
    std::vector<std::string> want;
    for (double v : values)
        want.push_back(Print("%.25e|%.30f", v, v));
    auto run = [&](int *bad) {
        for (size_t i = 0; i < values.size(); i++) {
            char buffer[512];
            KQsnprintf(buffer, sizeof buffer, "%.25e|%.30f", values[i], values[i]);
            if (want[i] != buffer)
                ++*bad;
        }
    };
    int bad[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back(run, &bad[t]);
    for (std::thread &t : threads)
        t.join();
    for (int b : bad)
        EXPECT_EQ(b, 0);
}

}  // namespace
