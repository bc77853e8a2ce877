#ifndef COLSIFT_ATOMICFILE_H
#define COLSIFT_ATOMICFILE_H

#include <cstdio>
#include <functional>

// How save_file may make its temporary file. The default tries an unnamed
// one first; the named one alone is what a filesystem without unnamed files
// gives (and what the tests use to reach that path).
enum SaveTemporary { SAVE_UNNAMED_FIRST = 0, SAVE_NAMED_ONLY = 1 };

// Replaces a file only once its new contents are wholly written; format.h
// declares it for the library's users. It is save_file with the default
// temporary.
int write_file_atomically(const char* path, const std::function<int(FILE*)>& write);

// Writes a file without ever losing the old one: `write` fills a temporary
// file beside the target, which takes the target's place only when every
// write and the close succeeded.
//
// - The temporary has no name while it is written (Linux, O_TMPFILE), so a
//   run that is killed leaves nothing behind; it is linked in at the end.
//   Where the filesystem refuses that, it is a named file, removed again when
//   SIGINT, SIGTERM or SIGHUP ends the process during the save.
// - A regular target keeps its permissions, its owner and its group. When
//   the owner or group cannot be given to a new file (a user refining someone
//   else's file), or the target has more than one hard link, the finished
//   text is copied into the target itself, so the owner and every link stay;
//   space for it is reserved first.
// - A symbolic link is followed and stays a link; a target that is not a
//   regular file (a device, a pipe) is written in place.
// Returns 1 on success, 0 on any failure (the target then stays as it was).
int save_file(const char* path, const std::function<int(FILE*)>& write,
              SaveTemporary temporary = SAVE_UNNAMED_FIRST);

#endif
