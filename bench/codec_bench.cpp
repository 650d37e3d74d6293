// The codec against glibc's iconv, UTF-8 to UCS-2 (UTF-16LE) and back, on the same text.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "strings/codec.h"

namespace {

enum class Text { Ascii, Latin, Cjk, Mixed };

// ASCII as names, paths and log lines mostly are; European text with accented letters;
// Japanese, three bytes a character with ASCII spaces and digits; and a dense mix of one- to
// four-byte sequences that changes length every few characters, the worst case.
std::string MakeText(size_t bytes, Text kind) {
    const char *pieces[] = {
        "The quick brown fox jumps over the lazy dog. ",
        "Der Benutzer hat die Datei ge\xC3\xB6"
        "ffnet; le syst\xC3\xA8me a r\xC3\xA9pondu. ",
        "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE9\x96\x8B\xE3\x81\x8D"
        "\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F 2027 ",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC 42 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 caf\xC3\xA9 ",
    };
    const std::string piece = pieces[int(kind)];
    std::string text;
    while (text.size() + piece.size() <= bytes)
        text += piece;
    text.append(bytes - text.size(), 'x');
    return text;
}

std::u16string ToUCS2(const std::string &text) {
    uint32_t size = 0;
    brel::UTF8StrToUCS2Str(nullptr, &size, text.c_str());
    std::u16string out(size / 2, u'\0');
    brel::UTF8StrToUCS2Str(out.data(), &size, text.c_str());
    out.pop_back();
    return out;
}

void CodecToUCS2(benchmark::State &state, Text kind) {
    const std::string text = MakeText(size_t(state.range(0)), kind);
    std::vector<char16_t> out(text.size() + 1);
    for (auto _ : state) {
        uint32_t size = uint32_t(out.size() * 2);
        benchmark::DoNotOptimize(brel::UTF8StrToUCS2Str(out.data(), &size, text.c_str()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void CodecToUTF8(benchmark::State &state, Text kind) {
    const std::u16string text = ToUCS2(MakeText(size_t(state.range(0)), kind));
    std::vector<char> out(text.size() * 3 + 1);
    for (auto _ : state) {
        uint32_t size = uint32_t(out.size());
        benchmark::DoNotOptimize(brel::UCS2StrToUTF8Str(out.data(), &size, text.c_str()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size() * 2));
}

void Iconv(benchmark::State &state, const char *to, const char *from, const void *data,
           size_t bytes, size_t outBytes) {
    iconv_t cd = iconv_open(to, from);
    std::vector<char> out(outBytes);
    for (auto _ : state) {
        char *in = const_cast<char *>(static_cast<const char *>(data));
        char *dst = out.data();
        size_t inLeft = bytes, outLeft = out.size();
        benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &dst, &outLeft));
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void IconvToUCS2(benchmark::State &state, Text kind) {
    const std::string text = MakeText(size_t(state.range(0)), kind);
    Iconv(state, "UTF-16LE", "UTF-8", text.data(), text.size(), text.size() * 2 + 2);
}

void IconvToUTF8(benchmark::State &state, Text kind) {
    const std::u16string text = ToUCS2(MakeText(size_t(state.range(0)), kind));
    Iconv(state, "UTF-8", "UTF-16LE", text.data(), text.size() * 2, text.size() * 3 + 1);
}

// Throughput is counted on the source side, so each pair of rows reads as a ratio.
#define CODEC_PAIR(fn)                                                     \
    BENCHMARK_CAPTURE(fn, ascii, Text::Ascii)->Arg(1 << 10)->Arg(1 << 20); \
    BENCHMARK_CAPTURE(fn, latin, Text::Latin)->Arg(1 << 10)->Arg(1 << 20); \
    BENCHMARK_CAPTURE(fn, cjk, Text::Cjk)->Arg(1 << 10)->Arg(1 << 20);     \
    BENCHMARK_CAPTURE(fn, mixed, Text::Mixed)->Arg(1 << 10)->Arg(1 << 20)

CODEC_PAIR(CodecToUCS2);
CODEC_PAIR(IconvToUCS2);
CODEC_PAIR(CodecToUTF8);
CODEC_PAIR(IconvToUTF8);

}  // namespace
