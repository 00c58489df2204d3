#pragma once
// What both sides of a comparison do, printed once in the context block that
// Google Benchmark writes before the first result (standard error), as
// "<benchmark>: <text>". Made at namespace scope beside the benchmark it
// describes; a "\n" in the text starts an indented line.

#include <string>

namespace bench_support {

class Description {
  public:
    Description(const std::string& benchmark, const std::string& text);
};

}  // namespace bench_support
