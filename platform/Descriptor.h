#pragma once

#include <QtGlobal>
#include <utility>

namespace platform {

// A file descriptor closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd);
    // Hands the descriptor over; it is not closed here then.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Writes all length bytes, going on after an interrupted or short write; false when the system refuses or takes
// nothing.
bool writeFully(int fd, const char* data, qint64 length);
// Reads length bytes from offset on, going on after an interrupted or short read; false when the system refuses or
// the file ends before.
bool readFullyAt(int fd, char* data, qint64 length, qint64 offset);

} // namespace platform
