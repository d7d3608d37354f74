/*
 * Hands the command-line arguments to app::Main and exits with its result.
 */
#include "app/Tool.h"

int main(int argc, char** argv) { return quorvane::app::Main(argc, argv); }
