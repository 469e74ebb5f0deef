/*
 * Program entry: passes the command line to RunGui and returns its result as the exit code.
 */
#include "ui/gui_startup.h"

int main(int argc, char** argv) { return twap::RunGui(argc, argv); }
