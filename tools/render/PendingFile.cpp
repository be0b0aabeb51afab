// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PendingFile.h"

#include "common/Failure.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace tools
{
namespace
{
// The temporary files an interrupt has to remove. A signal handler may only touch plain memory,
// so the paths are kept as fixed character arrays.
constexpr int maxPending = 4;
// A path of 4096 bytes or more, terminator included, is not registered, so the interrupt handler
// cannot remove that file. The destructor still deletes it.
constexpr size_t maxPathBytes = 4096;
std::array<std::array<char, maxPathBytes>, maxPending> pendingPaths {};
// The handler unlinks only slots whose flag is non-zero. registerPending sets the flag after
// copying the path, and unregisterPending clears it without touching the path.
std::array<volatile std::sig_atomic_t, maxPending> pendingInUse {};

// Takes the first free slot. It returns -1 when all four slots are busy or the path is too long,
// and unregisterPending ignores -1.
int registerPending (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    for (int i = 0; i < maxPending; ++i)
    {
        if (pendingInUse[(size_t) i] != 0 || path.size() >= maxPathBytes)
            continue;
        std::memcpy (pendingPaths[(size_t) i].data(), path.c_str(), path.size() + 1);
        pendingInUse[(size_t) i] = 1;
        return i;
    }
    return -1;
}

void unregisterPending (int slot)
{
    if (slot >= 0)
        pendingInUse[(size_t) slot] = 0;
}

// Removes every registered temporary file, then restores the default action and raises the signal
// again. The program therefore still ends the way that signal would have ended it.
extern "C" void removePendingAndStop (int signalNumber)
{
    for (int i = 0; i < maxPending; ++i)
        if (pendingInUse[(size_t) i] != 0)
            ::unlink (pendingPaths[(size_t) i].data());
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

// Appends a random 64-bit hex suffix next to the destination, so mix.wav gets a name like
// ".mix.wav.3f2a9c.part". The leading dot hides it on Unix-like systems, and the loop draws again
// until no file has that name.
juce::File unusedTemporaryFor (const juce::File& destination)
{
    for (;;)
    {
        const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        const auto candidate = destination.getSiblingFile ("." + destination.getFileName() + "." + suffix + ".part");
        if (! candidate.exists())
            return candidate;
    }
}

std::string systemError() { return std::strerror (errno); }
} // namespace

PendingFile::PendingFile (const juce::File& target, bool replace)
    : destination (target), temporary (unusedTemporaryFor (target)), replaceExisting (replace)
{
    slot = registerPending (temporary);
}

PendingFile::~PendingFile()
{
    // After a successful commit the temporary path no longer exists, so this delete does nothing;
    // on every other path it removes the unfinished file. Unregistering after the delete keeps the
    // interrupt handler covering the file until it is gone.
    temporary.deleteFile();
    unregisterPending (slot);
}

void PendingFile::commit()
{
    const auto from = temporary.getFullPathName().toStdString();
    const auto to = destination.getFullPathName().toStdString();

    // With replacement allowed, rename puts the file in place in one step and replaces any
    // destination already there.
    if (replaceExisting)
    {
        if (::rename (from.c_str(), to.c_str()) != 0)
            throw Failure ("cannot write " + to + ": " + systemError());
        return;
    }

    // A hard link fails instead of replacing a file that appeared while we were rendering.
    if (::link (from.c_str(), to.c_str()) == 0)
    {
        ::unlink (from.c_str());
        return;
    }
    // errno is saved at once because the calls below may change it. It is restored just before
    // systemError reads it.
    const int linkError = errno;
    if (linkError == EEXIST)
        throw Failure (to + " appeared while rendering; left as it is (use --force to replace it)");

    // File systems without hard links: look, then rename.
    const bool noHardLinks = linkError == EPERM || linkError == EOPNOTSUPP;
    // Only EPERM and EOPNOTSUPP fall back to check-then-rename. Any other link error, or a failed
    // fallback, is reported with the original link error.
    if (noHardLinks && ! destination.exists() && ::rename (from.c_str(), to.c_str()) == 0)
        return;
    errno = linkError;
    throw Failure ("cannot write " + to + ": " + systemError());
}

void PendingFile::installInterruptCleanup()
{
    // All three signals get the same handler. Because the handler reads the shared slots,
    // PendingFiles created before or after this call are covered.
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, removePendingAndStop);
}
} // namespace tools
