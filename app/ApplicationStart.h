#pragma once

// The program's QApplication. Where Qt cannot make it (no display, a platform plugin that
// refuses, another platform fault), Qt itself would end the process by abort(); the program says
// so instead, undoes what the start prepared (the files a recording reserved) and ends with
// NoWindowStatus, no file changed.

#include <QApplication>

#include <functional>
#include <memory>

namespace ApplicationStart {

constexpr int NoWindowStatus = 1;

// argc must outlive the application, as QApplication's own argument. undo (when given) runs
// before the program ends without a window.
std::unique_ptr<QApplication> Make(int &argc, char **argv, std::function<void()> undo = {});

} // namespace ApplicationStart
