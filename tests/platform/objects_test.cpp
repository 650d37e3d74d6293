#include "platform/objects.h"

#include <gtest/gtest.h>

#include <thread>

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

}  // namespace
}  // namespace brel
