// Not built yet.
#include <cstdio>

#include "app/commands.h"

int run_export_xm(const Options&) {
    std::fprintf(stderr, "zoramel: this command is not available yet\n");
    return 1;
}
