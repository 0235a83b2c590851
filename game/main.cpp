// The game program. Until the public function layer exists it only proves the
// library links and runs.
#include <cstdio>

#include "core/numbers.h"

int main() {
  char text[16];
  FormatInteger(640, text, 10);
  std::printf("kzgame: library core ready (%s x 480)\n", text);
  return 0;
}
