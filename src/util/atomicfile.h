#ifndef COLSIFT_ATOMICFILE_H
#define COLSIFT_ATOMICFILE_H

#include <cstdio>
#include <functional>

// Replaces a file only once its new contents are wholly written; format.h
// declares it for the library's users and tells the details.
int write_file_atomically(const char* path, const std::function<int(FILE*)>& write);

#endif
