// Stands in for another local user who may write into a shared folder: flips <folder>/plan.pdf between the
// contents of <folder>/document and <folder>/program as fast as it can, by putting another file under the name and
// by rewriting the file in place, until its standard input closes. Says "flipping" once it has begun.
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

std::string readAll(const std::string& path)
{
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, static_cast<size_t>(n));
    if (fd >= 0)
        ::close(fd);
    return content;
}

bool writeAll(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return ::close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    const std::string plan = folder + "/plan.pdf";
    const std::string next = folder + "/next.tmp";
    const std::string contents[2] = {readAll(folder + "/document"), readAll(folder + "/program")};
    if (contents[0].empty() || contents[1].empty() || !writeAll(plan, contents[0]))
        return 1;
    std::puts("flipping");
    std::fflush(stdout);
    for (unsigned round = 1;; ++round) {
        const std::string& content = contents[round % 2];
        // Every other flip puts a new file under the name, the others rewrite the file that stands there.
        if (round % 4 < 2 ? !writeAll(next, content) || ::rename(next.c_str(), plan.c_str()) != 0
                          : !writeAll(plan, content))
            return 1;
        pollfd input{0, POLLIN, 0};
        if (round % 64 == 0 && ::poll(&input, 1, 0) > 0)
            return 0;
    }
}
