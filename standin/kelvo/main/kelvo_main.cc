/*
 * Hands the command line to Main and exits with its result.
 */
#include "standin/kelvo/cli.h"

int main(int argc, char** argv) { return standin::kelvo::Main(argc, argv); }
