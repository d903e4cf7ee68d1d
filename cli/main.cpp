/*
 * Entry point: passes the arguments to TagwellProgram::main and returns its status.
 */
#include "cli/TagwellProgram.h"

int main(int argc, char** argv) { return tagwell::cli::TagwellProgram::main(argc, argv); }
