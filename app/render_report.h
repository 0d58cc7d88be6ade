// SPDX-License-Identifier: MIT
// What a finished or failed offline render tells the user (the demo's and --play's alike).
#pragma once

#include <string>

#include "app/offline_render.h"

// The exit status of a render: 0 after the line "zoramel: wrote "OUT" (1:19.96, 14.1 MB)" ("a
// WAV stream to standard output" for "-"; no line with `quiet`); 128 + the signal when an
// interrupt stopped it; otherwise 1 after `error`.
int render_status(bool written, const RenderResult& result, const std::string& target, bool quiet,
                  const std::string& error);
