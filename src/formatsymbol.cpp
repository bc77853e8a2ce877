#include "formatsymbol.h"
