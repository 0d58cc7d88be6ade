// SPDX-License-Identifier: MIT
// zoramel --list-devices: the output devices that can play, as --device takes their names, each
// with its description indented below it (on ALSA the list aplay -L gives; on Windows the waveOut
// devices by number, with their product names).
#include <cstdio>
#include <sstream>
#include <string>

#include "app/commands.h"
#include "audio/output_device.h"

int run_list_devices(const Options&) {
    const std::vector<DeviceDescription> devices = list_output_devices();
    if (devices.empty()) {
        std::fprintf(stderr, "zoramel: %s lists no audio output devices\n", device_system_name());
        return STATUS_FAILED;
    }
    for (const DeviceDescription& device : devices) {
        std::printf("%s\n", device.name.c_str());
        std::istringstream lines(device.description);
        for (std::string line; std::getline(lines, line);) std::printf("    %s\n", line.c_str());
    }
    return STATUS_OK;
}
