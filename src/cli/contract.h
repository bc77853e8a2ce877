#ifndef COLSIFT_CLI_CONTRACT_H
#define COLSIFT_CLI_CONTRACT_H

// The runs that hold data to a format file or combine format files:
//   colsift --check [options] DATAFILE [FORMATFILE]
//   colsift --merge OUT IN...
//   colsift --into FORMATFILE [options] DATAFILE...
// The option may stand anywhere on the command line. Gives -1 when the
// command line names none of them, else the exit status of the run (the
// usage text and errors on standard output, as for a normal run).
int run_contract_option(int argc, char** argv);

#endif
