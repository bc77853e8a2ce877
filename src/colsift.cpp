#include "colsift.h"

int handle_readtoken_flags(int&, char**) { return 0; }

#ifndef COLSIFT_NO_MAIN
int main(int argc, char** argv) {
    handle_readtoken_flags(argc, argv);
    return 0;
}
#endif
