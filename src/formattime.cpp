#include "formattime.h"
