#include "os/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "frame/steps.h"
#include "os/security.h"
#include "support/alloc_fail.h"

namespace brel {
namespace {

// ---- Handles and derived names ----

// Runs OSAttach again with the Terminal Services answer forced, and restores the load state.
class NamespaceScope {
public:
    explicit NamespaceScope(bool terminalServices) {
        OSDetach();
        SessionForceTerminalServicesForTest(terminalServices ? 1 : 0);
        attached_ = OSAttach();
    }
    ~NamespaceScope() {
        OSDetach();
        SessionForceTerminalServicesForTest(-1);
        OSAttach();
    }
    uint32_t attached() const { return attached_; }

private:
    uint32_t attached_;
};

struct NameCase {
    const char *name;
    uint32_t kind;
    bool global;
    const char *expected;
};

TEST(ObjHandle, DerivedNames) {
    const NameCase cases[] = {
        {"abc", kKindMutex, false, "qxbremtx147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindMutex, true, "Global\\qxbremtx147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindSemaphore, false, "qxbresmp147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindSharedMem, false, "qxbreshm147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindEvent, false, "qxbreevt147A664A2CA9410911E61986D3F0D52A"},
        {"abc", kKindRWLock, true, "Global\\qxbrerwl147A664A2CA9410911E61986D3F0D52A"},
    };
    for (const NameCase &c : cases) {
        NamespaceScope scope(c.global);
        ASSERT_EQ(scope.attached(), 1u);
        EXPECT_EQ(OSGlobalNamespace(), c.global ? 1 : 0);
        char16_t wide[kObjWideNameBytes / 2];
        std::fill(std::begin(wide), std::end(wide), u'?');
        OSObjHandle *handle = OSObjHandleNew(c.name, wide, sizeof wide, 64, c.kind);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->kind, c.kind);
        EXPECT_STREQ(handle->name, c.expected);
        EXPECT_EQ(std::strlen(handle->name), c.global ? 47u : 40u);
        const std::string expected = c.expected;
        EXPECT_EQ(std::u16string(wide), std::u16string(expected.begin(), expected.end()));
        OSObjHandleFree(handle);
    }
}

TEST(ObjHandle, NamesHashTheirFirst257Bytes) {
    const auto nameOf = [](const std::string &caller) {
        OSObjHandle *handle = OSObjHandleNew(caller.c_str(), nullptr, 0, 64, kKindMutex);
        std::string name = handle != nullptr ? handle->name : "";
        OSObjHandleFree(handle);
        return name;
    };
    const std::string base(257, 'n');
    EXPECT_EQ(nameOf(base + "tail one"), nameOf(base + "other tail"));
    EXPECT_NE(nameOf(base.substr(0, 256) + "x"), nameOf(base.substr(0, 256) + "y"));
    EXPECT_NE(nameOf("Name"), nameOf("name"));
}

TEST(ObjHandle, UnnamedEmptyAndBadKinds) {
    char16_t wide[4] = {u'x', u'x', u'x', u'x'};
    OSObjHandle *unnamed = OSObjHandleNew(nullptr, wide, sizeof wide, 64, kKindEvent);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->name, nullptr);
    EXPECT_EQ(wide[0], 0);
    OSObjHandleFree(unnamed);
    EXPECT_EQ(OSObjHandleNew("", wide, sizeof wide, 64, kKindMutex), nullptr);
    EXPECT_EQ(OSObjHandleNew("abc", nullptr, 0, 64, 6), nullptr);
    EXPECT_EQ(OSObjHandleNew("abc", nullptr, 0, 64, kKindLib), nullptr);
    // The wide buffer too small for the name.
    EXPECT_EQ(OSObjHandleNew("abc", wide, sizeof wide, 64, kKindMutex), nullptr);
    {
        test::AllocFailGuard fail(0);
        EXPECT_EQ(OSObjHandleNew("abc", nullptr, 0, 64, kKindMutex), nullptr);
        EXPECT_EQ(OSObjHandleNew(nullptr, nullptr, 0, 64, kKindMutex), nullptr);
    }
}

TEST(ObjHandle, ReaderWriterLockBlocks) {
    OSObjHandle *lock = OSObjRWLHandleNew("abc", 64);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->kind, kKindRWLock);
    EXPECT_STREQ(lock->name, "qxbrerwl147A664A2CA9410911E61986D3F0D52A");
    OSObjHandle *mutex = OSObjHandleNew(nullptr, nullptr, 0, 64, kKindMutex);
    OSObjRWLHandleFree(mutex);  // another kind: ignored
    OSObjRWLHandleFree(nullptr);
    OSObjRWLHandleFree(lock);
    OSObjHandleFree(mutex);
}

TEST(OSAttach, BuildsTheGroupTableAndFailsWithoutIt) {
    const OSSIDTable *table = OSSIDTableGet();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->administrators->subAuthority[1], 544u);
    EXPECT_EQ(table->powerUsers->subAuthority[1], 547u);
    EXPECT_EQ(table->users->subAuthority[1], 545u);
    EXPECT_EQ(table->totalLength, 48u);
    OSDetach();
    EXPECT_EQ(OSSIDTableGet(), nullptr);
    for (int64_t successes : {0, 1, 2, 3}) {
        test::AllocFailGuard fail(successes);
        EXPECT_EQ(OSAttach(), 0u);
        EXPECT_EQ(OSSIDTableGet(), nullptr);
    }
    EXPECT_EQ(OSAttach(), 1u);
    EXPECT_EQ(gExportContext, 0u);
}

}  // namespace
}  // namespace brel
