// MD5, Base64 and the checksum beside the peers a user would otherwise pick: OpenSSL's MD5 and
// EVP Base64 blocks, and zlib's crc32. Each pair runs on the same buffers; compare bytes/s.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5() is the peer being measured
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "qxbrel64/strings.h"

namespace {

// The generator is seeded afresh on each call, so equal sizes give equal bytes and both sides of a
// pair work on identical input. One 32-bit draw is spent per byte and its low eight bits are kept.
std::vector<uint8_t> RandomBytes(size_t n) {
    std::mt19937 random(42);
    std::vector<uint8_t> data(n);
    for (auto &b : data)
        b = static_cast<uint8_t>(random());
    return data;
}

// Gives each benchmark a 1 KiB and a 1 MiB row, so fixed cost per call can be told from the steady
// rate.
void Sizes(benchmark::internal::Benchmark *b) {
    b->Arg(1 << 10)->Arg(1 << 20);
}

// Called after the timed loop, when iterations() holds the final count. It reads range(0), so a
// benchmark using it must process that many source or decoded bytes per iteration.
void Bytes(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_MD5_Library(benchmark::State &state) {
    const auto data = RandomBytes(state.range(0));
    RFC1321Context context;
    for (auto _ : state) {
        // The one context is loaded again for every message, so each iteration hashes the buffer
        // from the start, as the one-shot MD5() does.
        KQRFC1321Load(&context);
        KQRFC1321AddMsg(&context, data.data(), static_cast<uint32_t>(data.size()));
        KQRFC1321ComputeMsgDigest(&context);
        benchmark::DoNotOptimize(context.digest);
    }
    Bytes(state);
}

void BM_MD5_OpenSSL(benchmark::State &state) {
    const auto data = RandomBytes(state.range(0));
    unsigned char digest[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    Bytes(state);
}

void BM_Base64Encode_Library(benchmark::State &state) {
    const auto data = RandomBytes(state.range(0));
    // Four characters for each started group of three bytes, plus one byte for a terminator: 1024
    // bytes make 342 groups, so 1368 + 1.
    std::vector<char> out(4 * ((data.size() + 2) / 3) + 1);
    for (auto _ : state) {
        KQBase64Encode(out.data(), data.data(), static_cast<int32_t>(data.size()), nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    Bytes(state);
}

void BM_Base64Encode_OpenSSL(benchmark::State &state) {
    const auto data = RandomBytes(state.range(0));
    std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
    for (auto _ : state) {
        EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    Bytes(state);
}

// Text of range(0) decoded bytes; the rate counts the decoded bytes.
std::vector<char> Base64Text(size_t n) {
    const auto data = RandomBytes(n);
    std::vector<char> text(4 * ((n + 2) / 3) + 1);
    KQBase64Encode(text.data(), data.data(), static_cast<int32_t>(n), nullptr);
    // Drops the extra byte, leaving a length that is a multiple of four, as EVP_DecodeBlock
    // requires.
    text.pop_back();
    return text;
}

void BM_Base64Decode_Library(benchmark::State &state) {
    const auto text = Base64Text(state.range(0));
    std::vector<uint8_t> out(3 * (text.size() / 4) + 1);
    for (auto _ : state) {
        KQBase64Decode(out.data(), text.data(), static_cast<int32_t>(text.size()));
        benchmark::DoNotOptimize(out.data());
    }
    Bytes(state);
}

void BM_Base64Decode_OpenSSL(benchmark::State &state) {
    const auto text = Base64Text(state.range(0));
    // EVP_DecodeBlock writes three bytes for every four characters and counts padding as zero
    // bytes, so 1024 bytes of data come back as 1026. A buffer of range(0) bytes would be too
    // small.
    std::vector<unsigned char> out(3 * (text.size() / 4) + 1);
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), in, static_cast<int>(text.size())));
    }
    Bytes(state);
}

void BM_Checksum_Library(benchmark::State &state) {
    const auto data = RandomBytes(state.range(0));
    const auto n = static_cast<uint32_t>(data.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(KQGenerateCRC32(data.data(), n, n));
    Bytes(state);
}

void BM_Checksum_ZlibCrc32(benchmark::State &state) {
    const auto data = RandomBytes(state.range(0));
    // Starting from 0 each time makes every iteration a complete checksum instead of continuing
    // the previous one.
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    Bytes(state);
}

BENCHMARK(BM_MD5_Library)->Apply(Sizes);
BENCHMARK(BM_MD5_OpenSSL)->Apply(Sizes);
BENCHMARK(BM_Base64Encode_Library)->Apply(Sizes);
BENCHMARK(BM_Base64Encode_OpenSSL)->Apply(Sizes);
BENCHMARK(BM_Base64Decode_Library)->Apply(Sizes);
BENCHMARK(BM_Base64Decode_OpenSSL)->Apply(Sizes);
BENCHMARK(BM_Checksum_Library)->Apply(Sizes);
BENCHMARK(BM_Checksum_ZlibCrc32)->Apply(Sizes);

}  // namespace
