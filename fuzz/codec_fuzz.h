// What one conversion of the codec must satisfy whatever the text: the query and the
// conversion agree, the counted form agrees with the whole one, an exact buffer converts and
// one byte less gives 16 with the size kept, and a larger one keeps what follows the text. Buffers
// are heap blocks of exactly the capacity, so the sanitizer sees any read or write past them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "strings/codec.h"

namespace fuzz {

inline void Require(bool ok) {
    if (!ok)
        std::abort();
}

// `text` ends with a zero unit. Returns the converted text with its terminator, or nothing
// when the text does not convert.
template <class Out, class In, class Whole, class Counted>
std::vector<Out> CheckConversion(const std::vector<In> &text, Whole whole, Counted counted) {
    constexpr uint32_t kUntouched = 0xA5A5A5A5u;
    uint32_t size = kUntouched;
    StatusCode query = whole(nullptr, &size, text.data());
    uint32_t countedSize = kUntouched;
    Require(counted(nullptr, &countedSize, text.data(), text.size() - 1) == query);
    Require(countedSize == size);

    // A count that ends inside the text reads as if the text ended there.
    size_t cut = (text.size() - 1) / 2;
    std::vector<In> head(text.begin(), text.begin() + cut);
    head.push_back(0);
    uint32_t headSize = kUntouched, cutSize = kUntouched;
    Require(whole(nullptr, &headSize, head.data()) == counted(nullptr, &cutSize, text.data(), cut));
    Require(headSize == cutSize);

    if (query != StatusSuccess) {
        Require(size == kUntouched &&
                (query == StatusInvalidData || query == StatusBufferTooSmall));
        return {};
    }
    Require(size >= sizeof(Out) && size % sizeof(Out) == 0);
    std::vector<Out> out(size / sizeof(Out));
    uint32_t used = size;
    Require(whole(out.data(), &used, text.data()) == StatusSuccess && used == size &&
            out.back() == 0);

    // Room to spare: what follows the terminator stays as it was.
    std::vector<Out> roomy(out.size() + 8, Out(0x5A));
    used = uint32_t(roomy.size() * sizeof(Out));
    Require(whole(roomy.data(), &used, text.data()) == StatusSuccess && used == size);
    Require(
        std::equal(out.begin(), out.end(), roomy.begin()) &&
        std::all_of(roomy.begin() + out.size(), roomy.end(), [](Out u) { return u == Out(0x5A); }));

    void *shortBlock = std::malloc(size - 1 + 1);  // never a zero-size block
    uint32_t room = size - 1;
    Require(whole(static_cast<Out *>(shortBlock), &room, text.data()) == StatusBufferTooSmall);
    Require(room == size - 1);
    std::free(shortBlock);
    return out;
}

// A converted text read as a text of the other form: up to its first zero.
template <class Unit>
std::vector<Unit> UpToZero(const std::vector<Unit> &text) {
    std::vector<Unit> head(text.begin(), std::find(text.begin(), text.end(), Unit(0)));
    head.push_back(0);
    return head;
}

inline std::vector<char16_t> ToUCS2(const std::vector<char> &text) {
    return CheckConversion<char16_t>(text, brel::UTF8StrToUCS2Str, brel::UTF8StrNToUCS2Str);
}

inline std::vector<char> ToUTF8(const std::vector<char16_t> &text) {
    return CheckConversion<char>(text, brel::UCS2StrToUTF8Str, brel::UCS2StrNToUTF8Str);
}

}  // namespace fuzz
