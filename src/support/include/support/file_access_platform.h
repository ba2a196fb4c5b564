// What file_access.cpp asks of the operating system, in one small set of
// calls: file_access_posix.cpp and file_access_windows.cpp each give them,
// and the build takes the one for its platform. Errors come back as errno
// values so that messages read the same everywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumivex::file_platform {

// Paths are the core's text: UTF-8 on Windows, the system's bytes elsewhere.

// Opens for reading without blocking on a FIFO; -1 with errno on failure.
int OpenForRead(const char* path);

// Creates or truncates for writing in binary mode; nullptr with errno on failure.
std::FILE* OpenStreamForWrite(const char* path);

// The errno to report for a failed open of path (errno as the open left it).
int OpenFailure(const char* path);

void CloseDescriptor(int fd);
std::FILE* StreamOf(int fd, const char* mode);

std::int64_t Tell(std::FILE* stream);
// 0, or -1 when the stream cannot be moved there.
int SeekTo(std::FILE* stream, std::int64_t position, int whence);

// Copies up to length bytes from offset on in from to to_offset on in to,
// inside the kernel, without moving either file's position; returns how
// many it copied before it stopped. 0 where the system has no such copy or
// declines it for these two files.
std::int64_t CopyInKernel(std::FILE* from, std::int64_t offset, std::FILE* to, std::int64_t to_offset,
                          std::int64_t length);

// The file a save to target really writes, and what it finds there.
struct SaveTarget {
    std::string path;  // target after following every link; target itself elsewhere
    bool exists = false;
    int refusal = 0;        // errno that refuses the save; EINVAL: not a regular file
    unsigned int mode = 0;  // of an existing file: permission bits to keep
    long long owner = -1;   // of an existing file: user and group to keep where allowed
    long long group = -1;
};
SaveTarget InspectSaveTarget(const std::string& target);

// The longest file name the folder of path takes.
std::size_t NameLimitBeside(const std::string& path);

// Creates path exclusively for writing and, until CommitTemporary or
// RemoveTemporary, removes it should an interrupt (SIGINT, SIGTERM, SIGHUP)
// end the process. -1 with errno on failure; EEXIST when the name is taken.
int CreateTemporary(const std::string& path);

// Gives the new file the owner, group and mode of the file it replaces,
// as far as the system lets this user.
void KeepOwnerAndMode(int fd, const SaveTarget& target);

// Starts writing length bytes of the file from offset on to the disk,
// without waiting for them; a hint, where the system takes one.
void StartWriteBack(std::FILE* stream, std::int64_t offset, std::int64_t length);

// Forces the file's bytes to the disk; errno value or 0.
int SyncFile(std::FILE* stream);

// Renames the temporary over the target; errno value or 0.
int CommitTemporary(const std::string& temporary, const std::string& target);

// Removes the temporary of an unfinished save.
void RemoveTemporary(const std::string& temporary);

// Forces the folder entry of a renamed file to the disk; errno value or 0.
int SyncFolderOf(const std::string& path);

}  // namespace lumivex::file_platform
