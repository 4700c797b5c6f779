#pragma once

// The files a recording `--record NAME.ild` writes or removes (NAME.ild, the log NAME.csv, the
// parts NAME-2.ild, NAME-3.ild, ...), checked before anything is written: the name must end in
// .ild (so that the log, NAME.csv, is always another name, on a file system that ignores case
// too), the recording and its log must be two files, and none of them may be the file played
// with --figur, by identity (a hard or symbolic link is the same file), not only by name.

#include <string>

namespace RecordNames {

// Empty when a recording under ildPath may start while figurePath (empty: none) is played;
// otherwise what stands in the way, in German, naming both files.
std::string Problem(const std::string &ildPath, const std::string &figurePath);

} // namespace RecordNames
