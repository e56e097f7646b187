#include <string>
#include <vector>

#include "host/entry.h"

int main(int argc, char** argv) {
  return tarn::runProcess(std::vector<std::string>(argv, argv + argc));
}
