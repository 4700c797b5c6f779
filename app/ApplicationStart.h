#pragma once

// The program's QApplication, made before any file of a recording is touched. Where Qt cannot
// make it (no display, a platform plugin that refuses, another platform fault), Qt itself would
// end the process by abort(); the program says so instead and ends with NoWindowStatus, nothing
// recorded and no file changed.

#include <QApplication>

#include <memory>

namespace ApplicationStart {

constexpr int NoWindowStatus = 1;

// argc must outlive the application, as QApplication's own argument.
std::unique_ptr<QApplication> Make(int &argc, char **argv);

} // namespace ApplicationStart
