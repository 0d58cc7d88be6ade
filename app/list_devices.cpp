// zoramel --list-devices: the ALSA PCM devices that can play, as --device takes their names, each
// with ALSA's description indented below it (the list aplay -L gives).
#include <cstdio>
#include <sstream>
#include <string>

#include "app/commands.h"
#include "audio/alsa_device.h"

int run_list_devices(const Options&) {
    const std::vector<DeviceDescription> devices = list_output_devices();
    if (devices.empty()) {
        std::fprintf(stderr, "zoramel: ALSA lists no audio output devices\n");
        return STATUS_FAILED;
    }
    for (const DeviceDescription& device : devices) {
        std::printf("%s\n", device.name.c_str());
        std::istringstream lines(device.description);
        for (std::string line; std::getline(lines, line);) std::printf("    %s\n", line.c_str());
    }
    return STATUS_OK;
}
