// The formatting engine against glibc's snprintf and std::to_chars, on formats whose output
// is the same in all of them ("%#.Pe" of the engine prints what "%.Pe" prints elsewhere).
// Each input set is fixed-seed; compare rows of one format and set.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/library.h"
#include "qxbrel64/format.h"

namespace {

// Number of inputs in each double and integer set; Run cycles through them, so no single value
// decides the result.
constexpr size_t kSetSize = 4096;

// Builds one input set by name; a name that matches no branch gets the large values. The generator
// restarts from the same seed, so each peer is given the same values in the same order.
std::vector<double> MakeDoubles(const char *kind) {
    std::mt19937_64 random(1234);
    std::vector<double> values;
    while (values.size() < kSetSize) {
        uint64_t bits = random();
        double v = 0;
        // "bits" covers the whole exponent range. "decimal" gives -10000.00 to 10000.00 in
        // hundredths: a remainder of 1012345 becomes 123.45. "integer" stays within a thousand
        // million either side of zero, and "tie" is a whole number plus exactly one half.
        if (std::strcmp(kind, "bits") == 0)
            v = std::bit_cast<double>(bits);
        else if (std::strcmp(kind, "decimal") == 0)
            v = double(int64_t(bits % 2000001) - 1000000) / 100;
        else if (std::strcmp(kind, "integer") == 0)
            v = double(int64_t(bits % 2000000001) - 1000000000);
        else if (std::strcmp(kind, "tie") == 0)
            v = double(bits % 1000000) + 0.5;
        else  // "large": 1e15 to 1e300
            v = std::pow(10.0, 15 + double(bits % 28500) / 100);
        // Random bit patterns include infinities and NaNs, about one in 2048. They are dropped and
        // drawn again, so the set still ends up with kSetSize values.
        if (std::isfinite(v))
            values.push_back(v);
    }
    return values;
}

// The local static makes the attach happen once per process; threads that arrive together wait for
// the first one to finish it.
void Attach() {
    static const bool attached = brel::LibAttach() == 1;
    (void)attached;
}

enum class Peer { Engine, Glibc, ToChars };

// Print is a template parameter, so each lambda gets its own loop with no indirect call added to
// the measurement. The lambdas pass 512 as the limit, so buffer must not be smaller. values must
// not be empty, since its size is the divisor that wraps the index.
template <typename Value, typename Print>
void Run(benchmark::State &state, const std::vector<Value> &values, Print print) {
    Attach();
    char buffer[512];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(print(buffer, values[i]));
        benchmark::ClobberMemory();
        i = (i + 1) % values.size();
    }
}

// One format of doubles: the engine's format, glibc's and the to_chars form.
void Doubles(benchmark::State &state, Peer peer, const char *set, const char *engineFormat,
             const char *glibcFormat, std::chars_format form, int precision) {
    std::vector<double> values = MakeDoubles(set);
    // Like for like: the three must print the same text for every input of the set.
    for (double v : values) {
        char engine[512];
        char glibc[512];
        // to_chars writes no terminator. Its limit of 511 leaves one byte for the one added here,
        // which strcmp needs. The longest text, the greatest double under "%.6f", has 309 digits
        // before the point and fits easily.
        char chars[512];
        KQsnprintf(engine, sizeof engine, engineFormat, v);
        std::snprintf(glibc, sizeof glibc, glibcFormat, v);
        *std::to_chars(chars, chars + 511, v, form, precision).ptr = '\0';
        // This runs before any timed loop, so its cost is not measured. One mismatch skips the
        // row, because rates for different output could not be compared.
        if (std::strcmp(engine, glibc) != 0 || std::strcmp(chars, glibc) != 0) {
            state.SkipWithError(("outputs differ for " + std::string(glibc)).c_str());
            return;
        }
    }
    // The peer is chosen once, outside the loop, so the switch adds nothing to each iteration.
    switch (peer) {
    case Peer::Engine:
        Run(state, values, [&](char *b, double v) { return KQsnprintf(b, 512, engineFormat, v); });
        break;
    case Peer::Glibc:
        Run(state, values,
            [&](char *b, double v) { return std::snprintf(b, 512, glibcFormat, v); });
        break;
    case Peer::ToChars:
        // Returns the length, as the printf calls do, but leaves the text unterminated.
        Run(state, values, [&](char *b, double v) {
            return std::to_chars(b, b + 511, v, form, precision).ptr - b;
        });
        break;
    }
}

void Integers(benchmark::State &state, Peer peer, const char *format) {
    std::mt19937 random(77);
    std::vector<int32_t> values(kSetSize);
    // An arithmetic shift by 0 to 30 bits keeps the sign and varies the digit count; plain 32-bit
    // draws would nearly all be nine or ten digits long. For example, 0x40000000 shifted by 28
    // gives 4.
    for (int32_t &v : values)
        v = int32_t(random()) >> (random() % 31);
    switch (peer) {
    case Peer::Engine:
        Run(state, values, [&](char *b, int32_t v) { return KQsnprintf(b, 512, format, v); });
        break;
    default:
        Run(state, values, [&](char *b, int32_t v) { return std::snprintf(b, 512, format, v); });
        break;
    }
}

void Strings(benchmark::State &state, Peer peer, const char *format) {
    std::vector<std::string> texts;
    // Lengths run from 8 to 31 characters, and each text repeats one letter.
    for (size_t i = 0; i < 64; i++)
        texts.push_back(std::string(8 + i % 24, char('a' + i % 26)));
    // The pointers are taken only once texts is complete: growing the vector moves the strings,
    // and short ones hold their characters inside the object. texts must also outlive Run.
    std::vector<const char *> values;
    for (const std::string &t : texts)
        values.push_back(t.c_str());
    if (peer == Peer::Glibc)
        Run(state, values,
            [&](char *b, const char *v) { return std::snprintf(b, 512, format, v, v); });
    else
        Run(state, values,
            [&](char *b, const char *v) { return KQsnprintf(b, 512, format, v, v); });
}

using std::chars_format;

BENCHMARK_CAPTURE(Integers, d_engine, Peer::Engine, "%d");
BENCHMARK_CAPTURE(Integers, d_glibc, Peer::Glibc, "%d");
// Negative values print as their 32-bit pattern, so -1 fills the width as ffffffff, while 4 is
// padded to 00000004.
BENCHMARK_CAPTURE(Integers, x08_engine, Peer::Engine, "%08x");
BENCHMARK_CAPTURE(Integers, x08_glibc, Peer::Glibc, "%08x");
BENCHMARK_CAPTURE(Integers, mixed_engine, Peer::Engine, "id=%u, flags=%#x, delta=%+d");
BENCHMARK_CAPTURE(Integers, mixed_glibc, Peer::Glibc, "id=%u, flags=%#x, delta=%+d");
BENCHMARK_CAPTURE(Strings, s_engine, Peer::Engine, "name=%s, path=%s");
BENCHMARK_CAPTURE(Strings, s_glibc, Peer::Glibc, "name=%s, path=%s");
// Covers padding on both sides and truncation: the first field pads on the right up to 30, which a
// 31-character text overruns, and the second keeps three characters behind three spaces.
BENCHMARK_CAPTURE(Strings, s_width_engine, Peer::Engine, "[%-30s] [%6.3s]");
BENCHMARK_CAPTURE(Strings, s_width_glibc, Peer::Glibc, "[%-30s] [%6.3s]");

// One row of the double comparison. engine, glibc and form with precision must describe the same
// output, or Doubles skips the row.
struct DoubleFormat {
    const char *name;
    const char *set;
    const char *engine;
    const char *glibc;
    chars_format form;
    int precision;
};

// RegisterDoubles picks the threaded case by its index in this table, so adding or moving rows
// before it changes what that case measures.
constexpr DoubleFormat kDoubleFormats[] = {
    {"g17", "bits", "%.17g", "%.17g", chars_format::general, 17},
    {"g17", "decimal", "%.17g", "%.17g", chars_format::general, 17},
    {"f6", "bits", "%.6f", "%.6f", chars_format::fixed, 6},
    {"f6", "decimal", "%.6f", "%.6f", chars_format::fixed, 6},
    {"f6", "integer", "%.6f", "%.6f", chars_format::fixed, 6},
    {"f6", "tie", "%.6f", "%.6f", chars_format::fixed, 6},
    {"f6", "large", "%.6f", "%.6f", chars_format::fixed, 6},
    {"f3", "decimal", "%.3f", "%.3f", chars_format::fixed, 3},
    {"e6", "bits", "%#e", "%e", chars_format::scientific, 6},
    {"e6", "decimal", "%#e", "%e", chars_format::scientific, 6},
};

int RegisterDoubles() {
    const std::pair<Peer, const char *> peers[] = {
        {Peer::Engine, "engine"}, {Peer::Glibc, "glibc"}, {Peer::ToChars, "to_chars"}};
    for (const DoubleFormat &f : kDoubleFormats) {
        for (const auto &[peer, peerName] : peers) {
            std::string name = std::string("Doubles/") + f.name + "_" + f.set + "_" + peerName;
            // The lambda runs long after this function has returned. f may be held by reference
            // because the table is static, but peers is a local array, so peer is copied.
            benchmark::RegisterBenchmark(name.c_str(), [&f, peer = peer](benchmark::State &state) {
                Doubles(state, peer, f.set, f.engine, f.glibc, f.form, f.precision);
            });
        }
    }
    // Four threads printing at once: a shared lock or shared state would show here.
    const DoubleFormat &f6 = kDoubleFormats[3];
    for (const auto &[peer, peerName] : {peers[0], peers[1]}) {
        std::string name = std::string("Threads4/f6_decimal_") + peerName;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [&f6, peer = peer](benchmark::State &state) {
                                         // Each thread runs the whole of Doubles, with its own
                                         // value set, output check and buffer.
                                         Doubles(state, peer, f6.set, f6.engine, f6.glibc, f6.form,
                                                 f6.precision);
                                     })
            ->Threads(4)
            ->UseRealTime();
    }
    return 0;
}

// The initializer registers the rows before main starts the benchmarks; the value itself is not
// used.
[[maybe_unused]] const int gRegistered = RegisterDoubles();

}  // namespace
