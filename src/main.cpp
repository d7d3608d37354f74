#include "shell/Tool.h"

int main(int argc, char** argv) { return quorvane::shell::Main(argc, argv); }
