// The typed-value parsers over any text in an exact-size buffer: the 32-bit long readers
// against glibc's 64-bit strtoll fitted to 32 bits, and the byte-text parsers with counts at,
// below and past the text, whose results must come back through their formatters.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qxbrel64/frame.h"
#include "typed/convert.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// strtoll saturates at 64 bits and the clamp then narrows that to 32, so "3000000000" in base 10
// must give 2147483647. The end pointers must match too, which makes the reader consume digits
// beyond the overflow.
void CompareWithStrtoll(const char *text, int base) {
    char *modelEnd = nullptr;
    const long long model = std::strtoll(text, &modelEnd, base);
    const int32_t expected = model > INT32_MAX   ? INT32_MAX
                             : model < INT32_MIN ? INT32_MIN
                                                 : int32_t(model);
    const char *end = nullptr;
    Check(brel::XLTStrtol(text, &end, base) == expected && end == modelEnd);
    const char *unsignedEnd = nullptr;
    // Only the end pointer of the unsigned reader is compared; its value is not checked.
    brel::XLTStrtoul(text, &unsignedEnd, base);
    Check(unsignedEnd == end);
}

// Parses with `count`, then, for a result, formats the bytes and parses the text again.
void ByteText(uint8_t *(*parse)(const char *, uint32_t *),
              char *(*format)(const uint8_t *, uint32_t *), const char *text, uint32_t count) {
    // The count goes in as the length of text to parse and comes out as the number of bytes made.
    uint8_t *bytes = parse(text, &count);
    if (bytes == nullptr)
        return;
    // The formatter replaces n with the size of its text, which the second parse takes as its
    // count, so count itself must stay untouched for the comparison.
    uint32_t n = count;
    char *again = format(bytes, &n);
    if (again != nullptr) {
        uint8_t *back = parse(again, &n);
        Check(back != nullptr && n == count && std::memcmp(back, bytes, count) == 0);
        KQFreeMem(back);
        KQFreeMem(again);
    }
    KQFreeMem(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An empty input has no mode byte to read.
    if (size == 0 || size > 4096)
        return 0;
    const uint8_t mode = data[0];
    // The mode byte's place is taken by the terminator, so the text fills the buffer exactly and a
    // read past its end is reported.
    auto text = std::make_unique<char[]>(size);
    std::memcpy(text.get(), data + 1, size - 1);
    text[size - 1] = '\0';
    const char *t = text.get();
    // Ends at the first zero byte, which may come before the end of the buffer. It is at least 1,
    // so the modulo by it below is defined.
    const auto whole = uint32_t(std::strlen(t) + 1);

    for (int base : {0, 2, 8, 10, 16, 36})
        CompareWithStrtoll(t, base);

    for (uint32_t format : {0x000u, 0x100u, 0x200u, 0x300u, 0x400u}) {
        StatusCode status = 0;
        // A nonzero result must come with success; a zero may come with any status.
        Check(brel::XLTParseS32(t, format, &status) == 0 || status == StatusSuccess);
        Check(brel::XLTParseU32(t, format, &status) == 0 || status == StatusSuccess);
        Check(brel::XLTParseU64(t, format, &status) == 0 || status == StatusSuccess);
        const int64_t s64 = brel::XLTParseS64(t, format, &status);
        Check(s64 == 0 || status == StatusSuccess);
        // Unlike the integer parsers, this one must report success for every text.
        brel::XLTParseDouble(t, format, &status);
        Check(status == StatusSuccess);
        brel::XLTParseBool(t, &status);
    }
    // Room for 20 characters and the terminator: 18446744073709551615 has 20 digits, and
    // -9223372036854775808 has 19 and a sign.
    char digits[21];
    const int64_t s64 = brel::XLTDecStrToS64(t);
    brel::XLTS64ToDecStr(digits, s64);
    Check(brel::XLTDecStrToS64(digits) == s64);
    const uint64_t u64 = brel::XLTDecStrToU64(t);
    brel::XLTU64ToDecStr(digits, u64);
    Check(brel::XLTDecStrToU64(digits) == u64);

    // Counts as the callers give them, and as a careless caller might.
    const uint32_t counts[] = {whole, mode % whole, whole + mode, whole - whole % 5 + 5,
                               uint32_t(mode % 8) * 5};
    // With whole 7 and mode 10 the counts are 7, 3, 17, 10 and 10.
    for (uint32_t count : counts) {
        ByteText(brel::XLTParseHexPairs, brel::XLTBinToHexStr, t, count);
        ByteText(brel::XLTParseHexByteList, brel::XLTBinToCArrayStr, t, count);
    }

    uint32_t n = uint32_t(size - 1);
    char *dump = brel::XLTBinToHexDump(data + 1, &n, mode);
    // Every started group of 16 bytes takes one full line, plus one terminator for the dump: 17
    // bytes give two lines, and no bytes give just the terminator, n being 1.
    Check(dump != nullptr && n == (size - 1 + 15) / 16 * brel::kXLTHexDumpLineLength + 1 &&
          std::strlen(dump) + 1 == n);
    KQFreeMem(dump);

    // One mode byte and the eight bytes of the time, which are copied because data + 1 need not be
    // aligned.
    if (size >= 9) {
        int64_t time;
        std::memcpy(&time, data + 1, sizeof time);
        auto out = std::make_unique<char[]>(brel::kXLTTimeTextSize);
        if (brel::XLTTimeToStr(&time, out.get(), brel::kXLTTimeTextSize) == StatusSuccess)
            Check(std::strlen(out.get()) == brel::kXLTTimeTextSize - 1);
    }
    return 0;
}
