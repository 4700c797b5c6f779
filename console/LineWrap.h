#pragma once

// Lines of UTF-8 text broken to a console's width at spaces, so that no word is cut in two
// where the console itself would wrap it. Columns are counted in characters, not bytes.

#include <cstddef>
#include <string>

namespace LineWrap {

// Each line longer than columns breaks at its last space that leaves at most columns on the
// line (the space itself goes); a word longer than a line is broken where the line ends.
std::string Wrap(const std::string &text, size_t columns);

} // namespace LineWrap
