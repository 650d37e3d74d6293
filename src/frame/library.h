// The library's load and unload: the attach count, the start-up chain with rollback, the
// tear-down chain and the unloading flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace brel {

// A start-up step and its tear-down step, each declared by its own subsystem. An init step
// succeeds when the low 16 bits of its result are not 0; a step that fails must undo its own
// partial work, since its term step is not run.
struct LibStep {
    uint32_t (*init)();
    void (*term)();
};

// One frame is the process's; tests build their own over a table of fake steps.
struct LibFrame {
    std::atomic<int32_t> attachCount;
    // Read by other threads while the loader's thread writes it.
    std::atomic<uint16_t> unloading;
    const LibStep *steps;
    size_t stepCount;
};

inline constexpr uint32_t kReasonProcessDetach = 0;
inline constexpr uint32_t kReasonProcessAttach = 1;

extern LibFrame gLibFrame;

int32_t DllMain(void *module, uint32_t reason, void *reserved);

uint16_t LibAttach(LibFrame &frame);
uint16_t LibDetach(LibFrame &frame);
uint32_t LibInitAll(const LibFrame &frame);
uint32_t LibTermAll(const LibFrame &frame);

uint16_t LibAttach();
uint16_t LibDetach();
uint16_t LibIsUnloading();

}  // namespace brel
