// kzapack: packs a directory into a KZA archive that stands in for it.
//   kzapack [-v VERSION] [-s] [-p] INPUT_DIR OUTPUT.KZA
// -v 0..3 (default 3); -s stores every file (versions 2 and 3 compress by
// default, keeping a file stored when compression does not make it smaller);
// -p writes the layout unscrambled, for inspection and as fuzzing seeds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/kzapack/kza_writer.h"

int main(int argc, char** argv) {
    KzaPackOptions options;
    bool compress = true;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (strcmp(argv[i], "-s") == 0) {
            compress = false;
        } else if (strcmp(argv[i], "-p") == 0) {
            options.plain = true;
        } else if (strcmp(argv[i], "-v") == 0 && i + 1 < argc) {
            int v = atoi(argv[++i]);
            if (v < 0 || v > 3) {
                fprintf(stderr, "kzapack: version must be 0 to 3\n");
                return 2;
            }
            options.version = static_cast<uint16_t>(v);
        } else {
            break;
        }
    }
    if (argc - i != 2) {
        fprintf(stderr, "usage: kzapack [-v VERSION] [-s] [-p] INPUT_DIR OUTPUT.KZA\n");
        return 2;
    }
    std::string error;
    if (PackDirectory(argv[i], argv[i + 1], options, compress, &error) < 0) {
        fprintf(stderr, "kzapack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
