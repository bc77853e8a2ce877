#ifndef COLSIFT_FORMATTIME_H
#define COLSIFT_FORMATTIME_H

// Date and time: the recognition of date/time text and the date/time column kind.

#include <ctime>

#include "dtforms.h"
#include "formatdatetime.h"

#endif
