// Well-formedness as an independent parser sees it: xmllint over the bytes (libxml2-utils).
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace brel::test {

inline bool XmlWellFormedFile(const std::string &path) {
    const std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

inline bool XmlWellFormed(const std::string &bytes) {
    TempDir dir;
    const std::string path = dir / "doc.xml";
    std::ofstream(path, std::ios::binary) << bytes;
    return XmlWellFormedFile(path);
}

}  // namespace brel::test
