// The text log as its readers see it: the header block, an entry's lines as the log tree's
// fixed clock and host name give them, and the file decoded from UTF-16LE.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <string>

namespace brel::test::text_entries {

// ASCII text as the log's UTF-16LE bytes.
inline std::string Wide(const std::string &ascii) {
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

inline const std::string kHeader = "\xFF\xFE" + Wide(
                                                    "#-------------------------------\r\n"
                                                    "# Do not remove this block\r\n"
                                                    "# This data file is parsed\r\n"
                                                    "#------------------------------- \r\n"
                                                    "\r\n");

inline std::string EntryText(uint32_t id, const std::string &source, const std::string &category,
                             const std::string &type, const std::string &description,
                             const std::string &dump = "") {
    return "EventID: " + std::to_string(id) + "\r\nSource: " + source +
           "\r\nCategory: " + category + "\r\nType: " + type +
           "\r\nDate and Time: Tue Nov 14 22:13:20 2023\r\nComputer: host1\r\nDescription:\r\n" +
           description + "\r\nData: Bytes in Hex\r\n" + dump + "\r\n";
}

// The file decoded by iconv, which refuses anything that is not well-formed UTF-16LE.
inline bool DecodeUTF16LE(const std::string &bytes, std::string *text) {
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    if (cd == iconv_t(-1))
        return false;
    std::string in = bytes;
    text->assign(bytes.size() * 2 + 16, '\0');
    char *inPtr = in.data();
    size_t inLeft = in.size();
    char *outPtr = text->data();
    size_t outLeft = text->size();
    bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    text->resize(text->size() - outLeft);
    return ok;
}

}  // namespace brel::test::text_entries
