#include "formatdispatch.h"
