#include "formatdiscr.h"
