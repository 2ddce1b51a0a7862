#include "apps/window_programs.h"

// rankpair: the five-number summaries of X and of Y and their rank
// correlation, from the window's two file names.
int main(int argc, char* argv[]) { return RunWindowProgram(argc, argv, kRankpairProgram); }
