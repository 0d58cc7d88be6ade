// Not built yet.
#include "audio/offline_render.h"

bool render_to_file(Playback&, Song&, const std::string&, double, std::string* error) {
    if (error) *error = "offline rendering is not available yet";
    return false;
}
