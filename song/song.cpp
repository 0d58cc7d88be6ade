// SPDX-License-Identifier: MIT
#include "song/song.h"

const Sample empty_sample;
