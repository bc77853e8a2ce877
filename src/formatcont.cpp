#include "formatcont.h"
