#ifndef COLSIFT_DATA_H
#define COLSIFT_DATA_H

#endif
