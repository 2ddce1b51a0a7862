#include "apps/window_programs.h"

// momentpair: the means and spreads of X and of Y and their linear
// correlation, from the window's two file names.
int main(int argc, char* argv[]) { return RunWindowProgram(argc, argv, kMomentpairProgram); }
