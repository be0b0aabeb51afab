// SPDX-License-Identifier: AGPL-3.0-or-later
#include "FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vellomire
{
namespace
{
// A name no other writer uses: this process's ID and a count of its own writes. Hidden, so no
// preset browser lists it while it exists.
juce::File temporaryBeside (const juce::File& target)
{
    static std::atomic<unsigned> writes { 0 };
    return target.getSiblingFile ("." + target.getFileName() + "." + juce::String ((int) ::getpid()) + "-"
                                  + juce::String (writes.fetch_add (1)) + ".tmp");
}

bool writeAll (int fd, const void* data, size_t size)
{
    for (size_t written = 0; written < size;)
    {
        const auto result = ::write (fd, static_cast<const char*> (data) + written, size - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        written += (size_t) result;
    }
    return true;
}
} // namespace

bool replaceFileContents (const juce::File& target, const void* data, size_t size)
{
    if (! target.getParentDirectory().createDirectory())
        return false;

    const auto temporary = temporaryBeside (target);
    const auto temporaryPath = temporary.getFullPathName();
    const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;

    // On disk before the rename, so a crash cannot leave the new name on an empty file.
    const bool written = writeAll (fd, data, size) && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;
    if (written && closed && std::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink (temporaryPath.toRawUTF8());
    return false;
}
} // namespace vellomire
