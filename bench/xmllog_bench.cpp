// Appends to a 1 MiB XML log, against the bare durable append of the same bytes in the same
// binary: open, flock, pwrite over the closing tag, fsync, close. The library adds the entry's
// building, the path's lock, the tail search and the size test.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frame/library.h"
#include "platform/objects.h"
#include "qxbrel64/log.h"

namespace {

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EventLog>";
const std::string kTag = "</EventLog>";
constexpr uint32_t kNoLimit = 0xFFFFFFFF;

class XMLLog {
public:
    XMLLog() {
        char dir[] = "/tmp/xmllog_bench.XXXXXX";
        char objects[] = "/dev/shm/xmllog_bench.XXXXXX";
        if (mkdtemp(dir) == nullptr || mkdtemp(objects) == nullptr ||
            !brel::ObjSetDirForTest(objects))
            abort();
        dir_ = dir;
        objects_ = objects;
        path_ = dir_ + "/qxsys64.xml";
        std::ofstream(path_, std::ios::binary)
            << kHead << std::string(1024 * 1024 - kHead.size() - kTag.size(), ' ') << kTag;
    }
    ~XMLLog() {
        brel::ObjSetDirForTest(nullptr);
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(objects_);
    }
    const char *path() const { return path_.c_str(); }
    StatusCode Append() const {
        return KQAppendToXMLLog(path(), LogEventInformation, 2, 42, "Local System", "svc",
                                "Severity: Informational, Category: Audit, MessageID: LOG1, "
                                "Message: something happened.",
                                "help/page.htm?a=1&b=2", nullptr, 0, kNoLimit);
    }
    // What one append writes: its entry and the closing tag.
    std::string LastWrite() const {
        std::ifstream in(path_, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        const size_t begin = bytes.rfind("<LogEntry>");
        return bytes.substr(begin);
    }

private:
    std::string dir_;
    std::string objects_;
    std::string path_;
};

void BM_Append_Library(benchmark::State &state) {
    XMLLog log;
    for (auto _ : state)
        if (log.Append() != StatusSuccess)
            state.SkipWithError("append failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Append_Library)->UseRealTime();

void BM_Append_BareDurableWrite(benchmark::State &state) {
    XMLLog log;
    log.Append();
    const std::string bytes = log.LastWrite();
    const off_t entry = off_t(bytes.size() - kTag.size());
    off_t at = off_t(std::filesystem::file_size(log.path()) - kTag.size());
    for (auto _ : state) {
        int fd = open(log.path(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 ||
            pwrite(fd, bytes.data(), bytes.size(), at) != ssize_t(bytes.size()) || fsync(fd) != 0)
            state.SkipWithError("write failed");
        close(fd);
        at += entry;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Append_BareDurableWrite)->UseRealTime();

// The library as a host holds it: attached for the whole run.
struct Attached {
    Attached() { brel::LibAttach(); }
    ~Attached() { brel::LibDetach(); }
} gAttached;

}  // namespace
