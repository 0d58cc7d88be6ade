// SPDX-License-Identifier: MIT
// song_compiler SOURCE.xmt OUTPUT.xm: compiles the song source text into an XM module (the build
// embeds the result in the program). Errors: one line "SOURCE:LINE: what" on stderr, status 1.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "song/song_text.h"
#include "song/xm_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: song_compiler SOURCE.xmt OUTPUT.xm\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "song_compiler: %s: cannot be read\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    const std::unique_ptr<Song> song = parse_song_text(text.str(), argv[1], &error);
    if (!song) {
        std::fprintf(stderr, "song_compiler: %s\n", error.c_str());
        return 1;
    }
    const bool written = write_xm_file(*song, argv[2], &error);
    if (!written) {
        std::fprintf(stderr, "song_compiler: %s\n", error.c_str());
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
