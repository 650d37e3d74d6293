#include "platform/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace brel {
namespace {

// Thread IDs are reused: a thread that ended holding a mutex may have had the ID of a later
// thread. The word then names a caller that holds nothing: the mutex is abandoned, the request
// is no nesting, and the dead thread's hold is not the caller's to give back.
TEST(PMutex, OwnerIdReusedByALaterThread) {
    for (const bool shared : {false, true}) {
        PMutex mutex{};
        std::thread([&] {
            mutex.word = ThreadGetID();  // as the dead holder left it
            mutex.depth = 1;
            EXPECT_FALSE(PMutexUnlock(&mutex, shared));
            EXPECT_EQ(PMutexLock(&mutex, shared, 0), PWait::Abandoned);
            EXPECT_EQ(PMutexLock(&mutex, shared, 0), PWait::Signalled);  // a real nesting now
            EXPECT_TRUE(PMutexUnlock(&mutex, shared));
            EXPECT_TRUE(PMutexUnlock(&mutex, shared));
            EXPECT_FALSE(PMutexUnlock(&mutex, shared));
        }).join();
        EXPECT_EQ(mutex.word.load(), 0u) << shared;
    }
}

// Requesters that wait watch the word before they sleep; a dead holder's word never frees. Each
// must still get the mutex, and exactly one of them is told it was abandoned.
TEST(PMutex, WaitingRequestersMeetADeadHolder) {
    constexpr int kRequesters = 4;
    for (const bool shared : {false, true}) {
        for (const uint32_t timeoutMs : {60000u, 0xFFFFFFFFu}) {
            PMutex mutex{};
            std::thread([&] { ASSERT_EQ(PMutexLock(&mutex, shared, 0), PWait::Signalled); }).join();
            std::atomic<int> abandoned{0}, signalled{0};
            std::vector<std::thread> requesters;
            for (int t = 0; t < kRequesters; ++t) {
                requesters.emplace_back([&] {
                    const PWait result = PMutexLock(&mutex, shared, timeoutMs);
                    if (result == PWait::Abandoned)
                        abandoned.fetch_add(1);
                    if (result == PWait::Signalled)
                        signalled.fetch_add(1);
                    EXPECT_TRUE(PMutexUnlock(&mutex, shared));
                });
            }
            for (auto &thread : requesters)
                thread.join();
            EXPECT_EQ(abandoned.load(), 1) << shared << " " << timeoutMs;
            EXPECT_EQ(signalled.load(), kRequesters - 1) << shared << " " << timeoutMs;
            EXPECT_EQ(mutex.word.load(), 0u);
        }
    }
}

}  // namespace
}  // namespace brel
