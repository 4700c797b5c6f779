#include "ProcessName.h"

#include <fstream>

namespace ProcessName {

// comm is the executable's name as the kernel keeps it (at most 15 bytes), readable for a
// process of the same user.
std::string Of(int32_t pid)
{
    if (pid <= 0)
        return {};
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!comm || !std::getline(comm, name))
        return {};
    return Printable(name);
}

} // namespace ProcessName
