#pragma once
// Running the peer programs of the benchmarks: no shell, the program looked
// up in PATH, the caller waiting for it.

#include <string>
#include <vector>

namespace bench_support {

// Runs arguments[0] with the arguments; its exit status, or -1 when it could
// not be started or did not exit. With `output`, its standard output is
// gathered there.
int run_program(const std::vector<std::string>& arguments, std::string* output = nullptr);

}  // namespace bench_support
