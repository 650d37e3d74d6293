#include "os/eventlog.h"

#include <atomic>
#include <cstring>

#include "platform/alloc.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "qxbrel64/os.h"
#include "strings/codec.h"

namespace brel {

namespace {

constexpr int32_t kSwitchUnread = 1;
constexpr int32_t kSwitchOn = 0;
constexpr int32_t kSwitchOff = -1;

// Atomic: two threads making the first report at once both store what they read.
constinit std::atomic<int32_t> gOSLogSwitch{kSwitchUnread};

constexpr char16_t kSwitchKey[] =
    u"SOFTWARE\\Varn Computer Corporation\\Halvora\\Applications\\Tovrani";
constexpr char16_t kSwitchOffWord[] = u"disabled";
constexpr uint32_t kSwitchValueBytes = 512;

// 1023 UTF-16 units and the terminator, for the source and then the message.
constexpr uint32_t kTextBytes = 2048;

uint16_t MapType(uint16_t type) {
    switch (type) {
    case kEventLogSuccess:
    case kEventLogError:
    case kEventLogWarning:
    case kEventLogAuditSuccess:
    case kEventLogAuditFailure:
        return type;
    default:
        return kEventLogInformation;
    }
}

// The text converted as the system's log would take it: the conversion's status decides.
StatusCode CheckText(char16_t *buffer, const char *text) {
    std::memset(buffer, 0, kTextBytes);
    uint32_t size = kTextBytes;
    return UTF8StrToUCS2Str(buffer, &size, text);
}

}  // namespace

int32_t LogOSLogSwitchRead() {
    RegKey *key = nullptr;
    if (RegOpenKey(kSwitchKey, &key) != RegResult::Success)
        return kSwitchOn;
    // Zero-filled, and compared only within the bytes read: a short value is never matched
    // against what lay in the buffer before.
    char16_t value[kSwitchValueBytes / 2] = {};
    uint32_t type = 0;
    uint32_t bytes = sizeof value;
    constexpr uint32_t wordBytes = sizeof kSwitchOffWord - sizeof(char16_t);
    int32_t result = kSwitchOn;
    if (RegQueryValue(key, u"OSLOG", &type, value, &bytes) == RegResult::Success &&
        bytes >= wordBytes && std::memcmp(value, kSwitchOffWord, wordBytes) == 0)
        result = kSwitchOff;
    RegCloseKey(key);
    return result;
}

StatusCode AppendToOSSysLog(uint16_t type, uint16_t category, uint32_t eventID, const char *source,
                            const char *message, const void *data, uint32_t dataSize) {
    int32_t state = gOSLogSwitch.load(std::memory_order_acquire);
    if (state == kSwitchUnread) {
        state = LogOSLogSwitchRead();
        gOSLogSwitch.store(state, std::memory_order_release);
    }
    if (state == kSwitchOff)
        return StatusSuccess;
    // Data with a size must be there: the log would read through the null pointer.
    if (data == nullptr && dataSize != 0)
        return StatusInvalidParameter;
    const uint16_t mapped = MapType(type);
    auto *buffer = static_cast<char16_t *>(MemAlloc(kTextBytes));
    if (buffer == nullptr)
        return StatusFailure;
    StatusCode status = CheckText(buffer, source);
    if (status == StatusSuccess) {
        EventLogSource *opened = EventLogOpen(source);
        if (opened == nullptr) {
            status = StatusFailure;
        } else {
            status = CheckText(buffer, message);
            if (status == StatusSuccess &&
                !EventLogReport(opened, mapped, category, eventID, message, data, dataSize))
                status = StatusFailure;
            if (!EventLogClose(opened) && status == StatusSuccess)
                status = StatusFailure;
        }
    }
    MemFree(buffer);
    return status;
}

void LogOSLogSwitchResetForTest() {
    gOSLogSwitch.store(kSwitchUnread, std::memory_order_release);
}

}  // namespace brel

// ---- Exports ----

StatusCode KQAppendToOSSysLog(uint16_t type, uint16_t category, uint32_t eventID,
                              const char *source, const char *message, const void *data,
                              uint32_t dataSize) {
    return brel::AppendToOSSysLog(type, category, eventID, source, message, data, dataSize);
}
