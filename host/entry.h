// Process entry: chooses between an installer self-test and host mode.
#pragma once

#include <string>
#include <vector>

namespace tarn {

// Runs the program for `args` (program name first) and returns the exit code.
int runProcess(const std::vector<std::string>& args);

}  // namespace tarn
