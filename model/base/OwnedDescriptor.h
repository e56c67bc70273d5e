#pragma once

#include <cerrno>
#include <unistd.h>

namespace kvutils
{
/** An owned file descriptor (or none: -1), closed once, when it goes or is given another. */
class OwnedDescriptor
{
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int descriptor) : fd(descriptor) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd(other.release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            close();
            fd = other.release();
        }
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor() { close(); }

    int get() const { return fd; }
    bool isValid() const { return fd >= 0; }

    /** The descriptor, no longer owned. */
    int release()
    {
        const int descriptor = fd;
        fd = -1;
        return descriptor;
    }

    /** Closes it now: 0, or the errno of a failed close (a write may only fail there). */
    int close()
    {
        if (fd < 0)
            return 0;
        const int result = ::close(release());
        return result == 0 ? 0 : errno;
    }

private:
    int fd = -1;
};
} // namespace kvutils
