// Reads the symbol tables of an ELF shared object, for tests of what the library exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brel::test {

// Names of the defined global functions and objects in the dynamic symbol table.
std::vector<std::string> ElfDefinedDynamicSymbols(const std::string &path);

// Names of every defined symbol in the full symbol table, the hidden (now local) ones too.
std::vector<std::string> ElfDefinedSymbols(const std::string &path);

// Offset from the load base of a symbol in the full symbol table (local ones included).
std::optional<uint64_t> ElfSymbolOffset(const std::string &path, const std::string &name);

}  // namespace brel::test
