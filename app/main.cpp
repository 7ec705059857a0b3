// The entry point of kelomi.
#include "app/app.h"

int main(int argc, char** argv) { return 模具一一主程序(argc, argv); }
