#include "os/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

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
        OSObjHandle *handle = OSObjHandleNew(c.name, 64, c.kind);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->kind, c.kind);
        EXPECT_STREQ(handle->name, c.expected);
        EXPECT_EQ(std::strlen(handle->name), c.global ? 47u : 40u);
        OSObjHandleFree(handle);
    }
}

TEST(ObjHandle, NamesHashTheirFirst257Bytes) {
    const auto nameOf = [](const std::string &caller) {
        OSObjHandle *handle = OSObjHandleNew(caller.c_str(), 64, kKindMutex);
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
    OSObjHandle *unnamed = OSObjHandleNew(nullptr, 64, kKindEvent);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->name, nullptr);
    OSObjHandleFree(unnamed);
    EXPECT_EQ(OSObjHandleNew("", 64, kKindMutex), nullptr);
    EXPECT_EQ(OSObjHandleNew("abc", 64, 6), nullptr);
    EXPECT_EQ(OSObjHandleNew("abc", 64, kKindLib), nullptr);
    {
        test::AllocFailGuard fail(0);
        EXPECT_EQ(OSObjHandleNew("abc", 64, kKindMutex), nullptr);
        EXPECT_EQ(OSObjHandleNew(nullptr, 64, kKindMutex), nullptr);
    }
}

// A kind of its own, as the next kind would be: what attach is given, and what each failure
// reports.
struct TestKindHandle {
    static constexpr uint32_t kKind = kKindRWLock;
    OSObjHandle head;
    uint32_t mode;
    uint32_t closes;
};

TEST(ObjLifecycle, NewAttachCheckDestroy) {
    const auto attachWith = [](StatusCode result) {
        return [result](TestKindHandle *h, uint32_t mode) {
            h->mode = mode;
            return result;
        };
    };
    StatusCode reason = StatusFailure;
    TestKindHandle *named =
        OSObjCreate<TestKindHandle>("abc", 0xFFFFFFFFu, attachWith(StatusSuccess), &reason);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(reason, StatusSuccess);
    EXPECT_STREQ(named->head.name, "qxbrerwl147A664A2CA9410911E61986D3F0D52A");
    EXPECT_EQ(named->mode, 0666u);
    TestKindHandle *unnamed =
        OSObjCreate<TestKindHandle>(nullptr, 0xFFFFFFFFu, attachWith(StatusSuccess));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->head.name, nullptr);
    EXPECT_EQ(unnamed->mode, 0u);
    TestKindHandle *opened =
        OSObjOpenExisting<TestKindHandle>("abc", attachWith(StatusSuccess), &reason);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->mode, 0u);

    struct Refusal {
        const char *label;
        const char *name;
        bool open;
        StatusCode attach;
        int64_t allocations;  // -1: no failure
        StatusCode reason;
    };
    const Refusal refusals[] = {
        {"empty name", "", false, StatusSuccess, -1, StatusInvalidParameter},
        {"open without a name", nullptr, true, StatusSuccess, -1, StatusInvalidParameter},
        {"no memory", "abc", false, StatusSuccess, 0, StatusOutOfMemory},
        {"attach refuses", "abc", false, StatusFileOpenError, -1, StatusFileOpenError},
        {"attach refuses an open", "abc", true, StatusFailure, -1, StatusFailure},
    };
    for (const Refusal &r : refusals) {
        std::optional<test::AllocFailGuard> fail;
        if (r.allocations >= 0)
            fail.emplace(r.allocations);
        reason = StatusSuccess;
        TestKindHandle *handle =
            r.open ? OSObjOpenExisting<TestKindHandle>(r.name, attachWith(r.attach), &reason)
                   : OSObjCreate<TestKindHandle>(r.name, 0, attachWith(r.attach), &reason);
        EXPECT_EQ(handle, nullptr) << r.label;
        EXPECT_EQ(reason, r.reason) << r.label;
    }

    EXPECT_EQ(OSObjCheck(named), StatusSuccess);
    EXPECT_EQ(OSObjCheck<TestKindHandle>(nullptr), StatusInvalidParameter);
    named->head.kind = kKindMutex;
    EXPECT_EQ(OSObjCheck(named), StatusInvalidData);
    const auto close = [](TestKindHandle *h) { ++h->closes; };
    OSObjDestroy(named, close);  // another kind: ignored
    EXPECT_EQ(named->closes, 0u);
    OSObjDestroy<TestKindHandle>(nullptr, close);
    named->head.kind = kKindRWLock;
    for (TestKindHandle *handle : {named, unnamed, opened})
        OSObjDestroy(handle, close);  // freed: the sanitizer builds see any leak
}

TEST(OSAttach, BuildsTheGroupTableAndFailsWithoutIt) {
    ASSERT_NE(OSSIDTableGet(), nullptr);
    OSDetach();
    EXPECT_EQ(OSSIDTableGet(), nullptr);
    {
        test::AllocFailGuard fail(0);
        EXPECT_EQ(OSAttach(), 0u);
        EXPECT_EQ(OSSIDTableGet(), nullptr);
    }
    EXPECT_EQ(OSAttach(), 1u);
    EXPECT_NE(OSSIDTableGet(), nullptr);
}

}  // namespace
}  // namespace brel
