#include "support/elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace brel::test {
namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Calls fn(name, symbol) for each symbol of every section of the given type.
template <typename Fn>
void ForEachSymbol(const std::string &image, uint32_t sectionType, Fn fn) {
    if (image.size() < sizeof(Elf64_Ehdr))
        return;
    const char *base = image.data();
    Elf64_Ehdr eh;
    std::memcpy(&eh, base, sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return;
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, base + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; i++) {
        Elf64_Shdr sh = section(i);
        if (sh.sh_type != sectionType)
            continue;
        Elf64_Shdr strings = section(sh.sh_link);
        for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, base + sh.sh_offset + off, sizeof sym);
            fn(std::string(base + strings.sh_offset + sym.st_name), sym);
        }
    }
}

}  // namespace

std::vector<std::string> ElfDefinedDynamicSymbols(const std::string &path) {
    std::vector<std::string> names;
    ForEachSymbol(ReadFile(path), SHT_DYNSYM, [&](const std::string &name, const Elf64_Sym &sym) {
        int bind = ELF64_ST_BIND(sym.st_info);
        if (sym.st_shndx != SHN_UNDEF && !name.empty() && (bind == STB_GLOBAL || bind == STB_WEAK))
            names.push_back(name);
    });
    return names;
}

std::vector<std::string> ElfDefinedSymbols(const std::string &path) {
    std::vector<std::string> names;
    ForEachSymbol(ReadFile(path), SHT_SYMTAB, [&](const std::string &name, const Elf64_Sym &sym) {
        if (sym.st_shndx != SHN_UNDEF && !name.empty())
            names.push_back(name);
    });
    return names;
}

std::optional<uint64_t> ElfSymbolOffset(const std::string &path, const std::string &wanted) {
    std::optional<uint64_t> offset;
    ForEachSymbol(ReadFile(path), SHT_SYMTAB, [&](const std::string &name, const Elf64_Sym &sym) {
        if (name == wanted && sym.st_shndx != SHN_UNDEF)
            offset = sym.st_value;
    });
    return offset;
}

}  // namespace brel::test
