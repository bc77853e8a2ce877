#ifndef CONSUMER_DESCRIBE_H
#define CONSUMER_DESCRIBE_H

// Prints the columns of a data file and the number of its rows; gives the
// exit status.
int describe(char* datafile);

#endif
