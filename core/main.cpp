// The entry point of kelomi.
#include "core/core.h"

int main(int argc, char** argv) { return 模具一一主程序(argc, argv); }
