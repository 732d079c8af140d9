#pragma once

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace morvek::test {

// Runs the write with files limited to a few bytes, so it fails part-way as on a full disk (also as root).
inline bool withFileSizeLimit(rlim_t bytes, const std::function<bool()>& write)
{
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return true;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool result = write();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    return result;
}

} // namespace morvek::test
