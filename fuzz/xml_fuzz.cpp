// The XML builder and escaping over any input, split at zero bytes into element names,
// attribute values and texts. Escaped texts and character data must hold no markup, and the
// character data must be well-formed UTF-8 of XML characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log/xml.h"
#include "platform/alloc.h"
#include "qxbrel64/frame.h"
#include "qxbrel64/log.h"

namespace {

// Every "&" begins one of the references the escaping writes or keeps.
bool ReferencesOnly(const char *text, size_t length, bool numeric) {
    // The index moves one character at a time even after a reference is accepted, so an "&" inside
    // a numeric one is tested in its own right.
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '<' || text[i] == '>')
            return false;
        if (text[i] != '&')
            continue;
        // The search is bounded by length, so it does not depend on a terminator.
        const char *end = static_cast<const char *>(std::memchr(text + i, ';', length - i));
        if (end == nullptr)
            return false;
        const std::string name(text + i + 1, size_t(end - text - i - 1));
        const bool named =
            name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
        // For "&#65;" the name is "#65", which passes only with numeric set. "&#;" leaves a lone
        // "#" and fails. What follows the "#" is not examined.
        if (!named && !(numeric && name.size() > 1 && name[0] == '#'))
            return false;
    }
    return true;
}

// Well-formed UTF-8 without C0 controls but TAB, LF and CR.
bool CleanUTF8(const unsigned char *p, size_t length) {
    // There is no step in the header: i advances by a whole sequence at the end of the body.
    for (size_t i = 0; i < length;) {
        const unsigned char b = p[i];
        // A continuation byte in lead position, 0xC0, 0xC1 and anything above 0xF4 get length 0
        // and are refused below.
        size_t n = b < 0x80                 ? 1
                   : b >= 0xC2 && b <= 0xDF ? 2
                   : b >= 0xE0 && b <= 0xEF ? 3
                   : b >= 0xF0 && b <= 0xF4 ? 4
                                            : 0;
        // The length test must precede the loop below, which reads the n - 1 bytes after the lead.
        if (n == 0 || i + n > length || (b < 0x20 && b != 9 && b != 10 && b != 13))
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    // Begins with one empty piece, so pieces[0] exists and the main loop runs once even for an
    // empty input. No piece holds a zero byte, so c_str() and size() describe the same text.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += char(data[i]);
    }

    XGBuf *doc = KQXGBufAlloc(0, 1);
    XGBuf *attributes = KQXGBufAlloc(0, 0);
    const XGValueFormat once{0, 1};
    // Takes name, value and text in threes, with the first piece standing in for a missing value
    // or text. Pieces a, b, c, d give a second round with name d and a for both others.
    for (size_t i = 0; i < pieces.size(); i += 3) {
        const std::string &name = pieces[i];
        const std::string &value = i + 1 < pieces.size() ? pieces[i + 1] : pieces[0];
        const std::string &text = i + 2 < pieces.size() ? pieces[i + 2] : pieces[0];
        // The attribute has to be appended before the node that is given the buffer. Sizes here
        // include the terminator, while the escaping below takes the length without it.
        KQXGBufCatAttribute(attributes, name.c_str(), value.c_str(), uint32_t(value.size() + 1), 13,
                            &once);
        KQXGBufCatNode(doc, name.c_str(), attributes, text.c_str(), uint32_t(text.size() + 1), 13,
                       &once);
        KQXGBufCatEmptyNode(doc, name.c_str(), nullptr);

        for (uint32_t passes : {1u, 3u}) {
            uint32_t length = uint32_t(text.size());
            char *escaped = KQXGEscapeXMLUTF8Str(text.c_str(), &length, passes);
            if (escaped != nullptr) {
                // Only the five named references may appear here, and no raw quote of either kind.
                if (length != std::strlen(escaped) || !ReferencesOnly(escaped, length, false) ||
                    std::strchr(escaped, '"') != nullptr || std::strchr(escaped, '\'') != nullptr)
                    std::abort();
                KQFreeMem(escaped);
            } else if (!text.empty()) {
                // A null result is accepted only for an empty text.
                std::abort();
            }
        }
        for (auto escape : {brel::XGEscape::All, brel::XGEscape::KeepReferences}) {
            uint32_t length = 0;
            char *chars = brel::XGCharData(text.c_str(), 256, escape, &length);
            // Here null is a failure even for an empty text. Numeric references are allowed and
            // quotes are not looked at.
            if (chars == nullptr || !ReferencesOnly(chars, length, true) ||
                !CleanUTF8(reinterpret_cast<const unsigned char *>(chars), length))
                std::abort();
            // This text is released with brel::MemFree and the escaped one with KQFreeMem; the two
            // calls are not interchanged.
            brel::MemFree(chars);
        }
    }
    // The status is tested once, after all rounds. Equal lengths also show that no zero byte got
    // into the document text. Both reads must come before the buffer is freed.
    if (doc->status != StatusSuccess || std::strlen(doc->text) != doc->length)
        std::abort();
    KQXGBufFree(attributes);
    KQXGBufFree(doc);
    return 0;
}
