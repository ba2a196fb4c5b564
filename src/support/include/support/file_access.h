// File and string operations that either do their whole job or end the
// process through FatalError, so callers never test their results.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>

namespace lumivex {

// Places a relative path under the base directory. The base directory is
// never set in this program, so every call ends with
// "ExpandPath called without qdir set".
const char* ExpandPath(const char* path);

// A copy of a NUL-terminated text: it ends at the first NUL.
std::string DuplicateString(const char* text);

// Length of an open stream; the position is left where it was.
std::int64_t FileLength(std::FILE* stream);

// Opens an existing regular file in binary mode; a directory, FIFO or
// device is refused without blocking. "Error opening %s: %s" otherwise.
std::FILE* MustOpenRead(const char* path);

// Creates or truncates a file in binary mode. "Error opening %s: %s".
std::FILE* MustOpenWrite(const char* path);

// Reads exactly count bytes, or ends with "File read failure".
void MustRead(std::FILE* stream, void* buffer, std::int32_t count);

// Writes exactly count bytes to a stream opened by MustOpenWrite or
// MustBeginReplace, or ends with "Error writing %s: %s".
void MustWrite(std::FILE* stream, const void* buffer, std::int32_t count);

// Changes a block of bytes in place on their way through MustCopyRange.
using ByteFilter = std::function<void(std::span<std::uint8_t> bytes)>;

// Appends length bytes of source (a stream opened by MustOpenRead), from
// offset on, to stream (opened by MustOpenWrite or MustBeginReplace) after
// what its buffer holds. Without a filter the kernel copies a range of
// 64 KB or more where it can, without passing it through this process (and
// a file system that shares blocks shares them); the rest, and every
// filtered byte, goes through one reused buffer, the filter given pieces of
// a multiple of piece bytes (the last excepted). Ends with "File read failure" when source
// holds fewer bytes, and as MustWrite does when the write fails.
void MustCopyRange(std::FILE* source, std::int64_t offset, std::int64_t length, std::FILE* stream,
                   const ByteFilter& filter = {}, std::int64_t piece = 1);

// Moves a stream opened by MustOpenWrite or MustBeginReplace back to its
// first byte, after writing out what its buffer holds, or ends with
// "Error writing %s: %s".
void MustRewindWrite(std::FILE* stream);

// Closes a stream opened by MustOpenWrite; an error reported on close is fatal.
void MustCloseWrite(std::FILE* stream);

// The longest file a load reads: its length and the NUL after it fit in 32 bits.
inline constexpr std::int64_t MAX_READABLE_FILE_BYTES = std::numeric_limits<std::int32_t>::max() - 1;

// The length of a stream opened by MustOpenRead, refused past
// MAX_READABLE_FILE_BYTES ("Error opening %s: File too large", the stream
// closed first).
std::int32_t MustReadableLength(std::FILE* stream, const char* path);

// Reads a whole file into a new block of length + 1 bytes whose last byte
// is a NUL; returns the length. Files of 2 GiB or more, and files that do
// not fit in memory, are refused.
std::int32_t LoadWholeFile(const char* path, std::unique_ptr<char[]>& block);

// True when there is something by that name to replace: a file, or a link
// that leads to one (followed as a save follows it).
bool IsExistingSaveTarget(const char* path);

// Safe replacement of a file. A target that is a link is followed to the
// file it leads to, and that file is replaced; the links stay. The new
// content goes to a temporary file of this save alone, created exclusively
// beside that file as ".NAME.XXXXXX.lumivex-save" (NAME cut short where the
// folder's name limit needs it), and is renamed over it only once every
// byte is on the disk; the folder is synced after the rename. The new file
// keeps the replaced one's mode, and its owner and group where the system
// allows. An existing target that is not a regular file, or that this user
// may not write, is refused ("Error opening %s: Not a regular file", or the
// system's reason). On any failure, and on SIGINT, SIGTERM or SIGHUP, the
// temporary file is removed and an existing target stays untouched; other
// saves' temporary files are never touched. One replacement at a time.
std::FILE* MustBeginReplace(const char* target);
void MustFinishReplace(std::FILE* stream);

}  // namespace lumivex
