// A datagram socket of the test's own that the event log sends to, so tests read the records
// the log daemon would get and never reach the machine's log.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/eventlog.h"
#include "platform/eventlog.h"
#include "support/temp_dir.h"

namespace brel::test {

class SyslogCapture {
public:
    SyslogCapture() {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EventLogSetSocketForTest(path_.c_str());
        LogOSLogSwitchResetForTest();
    }
    ~SyslogCapture() {
        EventLogSetSocketForTest(nullptr);
        LogOSLogSwitchResetForTest();
        close(fd_);
    }
    SyslogCapture(const SyslogCapture &) = delete;
    SyslogCapture &operator=(const SyslogCapture &) = delete;

    // Every record sent so far: a datagram is queued by the time the send returns.
    std::vector<std::string> Take() {
        std::vector<std::string> records;
        char buffer[65536];
        for (ssize_t got; (got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;)
            records.emplace_back(buffer, size_t(got));
        return records;
    }
    const std::string &path() const { return path_; }

private:
    TempDir dir_;
    std::string path_ = dir_ / "log.sock";
    int fd_ = -1;
};

}  // namespace brel::test
