// The program's start: above every subsystem, it fills the state record from them and chooses
// what the run does. Only the entry point calls it.
#pragma once

// Fills the program state record: paths, settings, both databases, the update notice.
void 模具一一前期准备();
// Runs the program as the entry point does; returns the exit status.
int 模具一一主程序(int argc, char** argv);
// Installs the log format "2026/12/15 10:46:09 startup.cpp:42: ...".
void 设置日志格式();
