// Entry of the tieindex program.
#include "driver/tieindex.h"

int main(int argc, char** argv) { return tieindex_main(argc, argv); }
