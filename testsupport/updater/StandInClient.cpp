// Stands in for the client program in the updater's tests. It appends its
// process id and its arguments to the file named by STANDIN_CLIENT_RECORD, as
// "<pid> [<argument>] [<argument>] ...", and then runs until it is ended.

#include <unistd.h>

#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("STANDIN_CLIENT_RECORD")) {
    std::ofstream file(record, std::ios::app);
    file << getpid();
    for (int i = 0; i < argc; ++i) file << " [" << argv[i] << "]";
    file << "\n";
  }
  for (;;) pause();
}
