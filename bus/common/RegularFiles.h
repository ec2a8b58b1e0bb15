#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Reading files that come from outside the plug-in (user presets, old preset
// folders) without letting what stands at a path stall or flood the caller.
// A path may name a FIFO (opening it for reading waits for a writer for
// ever), a link to a device such as /dev/zero (reading never ends), or a
// file far larger than any preset. The file is therefore opened without
// blocking, and only then judged from the opened descriptor itself, so that
// nothing swapped in between the look and the read can slip through: it must
// be a regular file, and at most maxBytes long both by its size and by what
// is actually read.
//
// The POSIX calls of this judgement live in RegularFiles.cpp only. Pure
// functions; any thread (the callers run on the message thread).
namespace rezazu::files
{
/** What reading a file found. */
enum class Read
{
    read,       ///< the bytes are in the block
    missing,    ///< nothing at the path (or a path that cannot name a file)
    link,       ///< a symbolic link, refused because links are not followed
    notRegular, ///< a folder, FIFO, device or socket
    tooLarge,   ///< longer than maxBytes
    failed,     ///< the system refused to open or read it
};

/** Whether a read follows a symbolic link at the path itself. */
enum class Links
{
    follow,
    refuse,
};

/** Reads the whole of a regular file of at most maxBytes into bytes (which
    is emptied first and holds the contents only when the result is read):
    1. opens the path read-only and non-blocking, never as a controlling
       terminal and, with Links::refuse, failing on a symbolic link;
    2. checks the opened file: a regular file whose size is at most maxBytes;
    3. reads it to its end, stopping with tooLarge as soon as more than
       maxBytes arrive (a file that grows while it is read, or one whose size
       says nothing of its contents). */
Read readRegularFile(const juce::File& file, std::int64_t maxBytes, Links links, juce::MemoryBlock& bytes);

/** A short English phrase for a result other than read, for logs and
    error texts ("it is a symbolic link"). */
const char* describe(Read outcome);
} // namespace rezazu::files
