// Builds flat SDO blocks byte by byte for tests, well-formed or not, and holds them in heap
// blocks of exactly their size, so that a read one byte past the end trips the sanitizer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "qxbrel64/typed.h"

namespace brel::test {

class Block {
public:
    Block &Header(const char *signature, uint16_t count, uint16_t total) {
        Raw({uint8_t(signature[0]), uint8_t(signature[1]), uint8_t(signature[2]),
             uint8_t(signature[3])});
        return U16(count).U16(total);
    }
    // A descriptor whose last four bytes are the two u16 fields `a` (size) and `b` (offset).
    Block &Desc(uint16_t id, uint8_t type, uint8_t flags, uint16_t a, uint16_t b) {
        U16(id).Raw({type, flags});
        return U16(a).U16(b);
    }
    Block &Inline(uint16_t id, uint8_t type, std::vector<uint8_t> value) {
        U16(id).Raw({type, uint8_t(value.size() - 1)});
        value.resize(4, 0);
        return Raw(value);
    }
    Block &Raw(const std::vector<uint8_t> &bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Block &Raw(std::initializer_list<uint8_t> bytes) { return Raw(std::vector<uint8_t>(bytes)); }
    Block &U16(uint16_t v) { return Raw({uint8_t(v), uint8_t(v >> 8)}); }

    const std::vector<uint8_t> &Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// A heap copy of exactly the bytes given.
class Exact {
public:
    explicit Exact(const std::vector<uint8_t> &bytes)
        : size_(bytes.size()), data_(new uint8_t[bytes.size()]) {
        std::memcpy(data_.get(), bytes.data(), bytes.size());
    }
    // Zero bytes, for output.
    explicit Exact(size_t size) : size_(size), data_(new uint8_t[size]()) {}
    uint8_t *Data() { return data_.get(); }
    size_t Size() const { return size_; }
    const SDOBinary *Bin() const { return reinterpret_cast<const SDOBinary *>(data_.get()); }
    const SDOBinaryArray *Array() const {
        return reinterpret_cast<const SDOBinaryArray *>(data_.get());
    }
    std::vector<uint8_t> Vector() const { return {data_.get(), data_.get() + size_}; }

private:
    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
};

inline std::vector<uint8_t> Text(const char *text) {
    return {text, text + std::strlen(text)};
}

// IDs 1 and 3 inline (1 and 4 bytes), ID 9 out of line (5 bytes, just after the table): the
// form the library writes for those values.
inline Block Golden() {
    return Block()
        .Header("BODS", 3, 37)
        .Inline(1, 2, {0xAA})
        .Inline(3, 0x44, {1, 2, 3, 4})
        .Desc(9, 5, 0x04, 5, 8)
        .Raw(Text("hello"));
}

constexpr uint8_t kNested = 13;
constexpr uint8_t kNestedArray = 0x1D;
constexpr uint8_t kEmbedded = 12;

struct ConfigFree {
    void operator()(SDOConfig *cfg) const { KQSDOConfigFree(cfg); }
};
using Config = std::unique_ptr<SDOConfig, ConfigFree>;

inline Config NewConfig() {
    return Config(KQSDOConfigAlloc());
}

// The config's SDO binary, written into a buffer of exactly its stored size.
inline std::vector<uint8_t> ToBytes(SDOConfig *cfg) {
    uint32_t size = KQSDOConfigGetBinarySize(cfg);
    Exact out(size);
    EXPECT_EQ(KQSDOConfigToBinary(cfg, reinterpret_cast<SDOBinary *>(out.Data()), &size), 0u);
    EXPECT_EQ(size, out.Size());
    return out.Vector();
}

inline Config FromBytes(const std::vector<uint8_t> &bytes) {
    Exact exact(bytes);
    return Config(KQSDOBinaryToConfig(exact.Bin()));
}

inline StatusCode Add(SDOConfig *cfg, uint16_t id, uint8_t type, const std::vector<uint8_t> &value,
                      uint16_t replace = 0) {
    return KQSDOConfigAddData(cfg, id, type, value.data(), uint32_t(value.size()), replace);
}

}  // namespace brel::test
