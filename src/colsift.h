/*
 * Declares a command-line function that may change the caller's argument count.
 */
#ifndef COLSIFT_COLSIFT_H
#define COLSIFT_COLSIFT_H

int handle_readtoken_flags(int& argc, char** argv);

#endif
