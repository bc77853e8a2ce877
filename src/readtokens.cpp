#include "readtokens.h"
