#include "platform/Descriptor.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

void Descriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

namespace {
// Goes on after an interrupted or short transfer until length bytes are moved; false when the system refuses or
// moves nothing.
template <typename Step> bool whole(qint64 length, Step step)
{
    for (qint64 done = 0; done < length;) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

bool writeFully(int fd, const char* data, qint64 length)
{
    return whole(length, [&](qint64 done) { return ::write(fd, data + done, static_cast<size_t>(length - done)); });
}

bool readFullyAt(int fd, char* data, qint64 length, qint64 offset)
{
    return whole(length, [&](qint64 done) {
        return ::pread(fd, data + done, static_cast<size_t>(length - done), offset + done);
    });
}

} // namespace platform
