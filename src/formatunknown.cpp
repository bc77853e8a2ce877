#include "formatunknown.h"
