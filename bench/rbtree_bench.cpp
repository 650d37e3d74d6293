// The red-black tree, through its exports, against std::map with a function-pointer
// comparator: insert, find and erase of 1,000,000 random 32-bit keys. Compare the
// items_per_second of each Tree/Map pair.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "qxbrel64/containers.h"

namespace {

// The key travels in the pointer itself, as std::map keeps it in the node; bit 32 keeps a
// key of 0 from being a null datum.
void *Encode(uint32_t key) {
    // Key 5 becomes 0x100000005. The shift needs 64-bit pointers.
    return reinterpret_cast<void *>(uintptr_t(key) | (uintptr_t(1) << 32));
}

// The casts drop the marker bit, leaving the same order as KeyLess. Two comparisons are used
// because a difference would wrap: 0 against 0xFFFFFFFF must give -1, but subtracting gives 1.
int32_t CompareEncoded(void *key, void *datum) {
    auto a = uint32_t(reinterpret_cast<uintptr_t>(key));
    auto b = uint32_t(reinterpret_cast<uintptr_t>(datum));
    return (a > b) - (a < b);
}

bool KeyLess(uint32_t a, uint32_t b) {
    return a < b;
}

using PeerMap = std::map<uint32_t, void *, bool (*)(uint32_t, uint32_t)>;

PeerMap MakePeer() {
    auto less = &KeyLess;
    benchmark::DoNotOptimize(less);  // keep the comparator an indirect call, as the tree's is
    return PeerMap(less);
}

// Built once, on first use, then shared, so tree and map see the same keys in the same order. Keys
// may repeat: a million draws from 32 bits give roughly a hundred duplicates.
const std::vector<uint32_t> &Keys() {
    static const std::vector<uint32_t> keys = [] {
        std::mt19937 random(42);
        std::vector<uint32_t> v(1000000);
        for (uint32_t &key : v)
            key = uint32_t(random());
        return v;
    }();
    return keys;
}

// The encoded key serves as both key and datum, so no separate record is allocated for it.
void Fill(RedBlackTreeRoot *root) {
    for (uint32_t key : Keys())
        KQRedBlackTreeDataInsert(root, Encode(key), Encode(key), CompareEncoded);
}

// emplace leaves the map unchanged for a repeated key, so it ends slightly smaller than Keys().
void Fill(PeerMap &map) {
    for (uint32_t key : Keys())
        map.emplace(key, Encode(key));
}

// Counts every key tried, duplicates included, for both containers.
void Finish(benchmark::State &state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Keys().size()));
}

void TreeInsert(benchmark::State &state) {
    for (auto _ : state) {
        RedBlackTreeRoot root = nullptr;
        Fill(&root);
        state.PauseTiming();
        KQRedBlackTreeDelete(&root, nullptr, nullptr);
        state.ResumeTiming();
    }
    Finish(state);
}

void MapInsert(benchmark::State &state) {
    for (auto _ : state) {
        PeerMap map = MakePeer();
        Fill(map);
        state.PauseTiming();
        // Emptied while the clock is stopped; otherwise the destructor would free the nodes after
        // timing resumes.
        map.clear();
        state.ResumeTiming();
    }
    Finish(state);
}

void TreeFind(benchmark::State &state) {
    RedBlackTreeRoot root = nullptr;
    Fill(&root);
    // The tree is filled before the loop and only searched in it, so building is not timed. Every
    // key looked up was inserted.
    for (auto _ : state) {
        for (uint32_t key : Keys())
            benchmark::DoNotOptimize(
                KQRedBlackTreeDataWalk(root, Encode(key), CompareEncoded, RedBlackTreeWalkKeyed));
    }
    KQRedBlackTreeDelete(&root, nullptr, nullptr);
    Finish(state);
}

void MapFind(benchmark::State &state) {
    PeerMap map = MakePeer();
    Fill(map);
    for (auto _ : state) {
        for (uint32_t key : Keys())
            benchmark::DoNotOptimize(map.find(key));
    }
    Finish(state);
}

void TreeErase(benchmark::State &state) {
    for (auto _ : state) {
        // Erasing uses up the tree, so each iteration needs a new one, filled off the clock.
        state.PauseTiming();
        RedBlackTreeRoot root = nullptr;
        Fill(&root);
        state.ResumeTiming();
        for (uint32_t key : Keys())
            KQRedBlackTreeDataDelete(&root, Encode(key), CompareEncoded);
        benchmark::DoNotOptimize(root);
    }
    Finish(state);
}

void MapErase(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        PeerMap map = MakePeer();
        Fill(map);
        state.ResumeTiming();
        // Keys go in insertion order, not sorted order. The second erase of a repeated key finds
        // nothing and is still counted.
        for (uint32_t key : Keys())
            map.erase(key);
        benchmark::DoNotOptimize(map);
    }
    Finish(state);
}

// One iteration is a million operations, so times are shown in milliseconds.
BENCHMARK(TreeInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(MapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeFind)->Unit(benchmark::kMillisecond);
BENCHMARK(MapFind)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeErase)->Unit(benchmark::kMillisecond);
BENCHMARK(MapErase)->Unit(benchmark::kMillisecond);

}  // namespace
