// dravo: the desktop front end of the kelvo multiplexer.

#include "cmd/dravo/core/start.h"

int main(int argc, char** argv) { return dravo::app::Main(argc, argv); }
