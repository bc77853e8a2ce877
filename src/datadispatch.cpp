#include "datadispatch.h"
