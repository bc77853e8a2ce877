#include "formatbinary.h"
