// SPDX-License-Identifier: MIT
// The samples of a sound file the program writes (--format).
#pragma once

#include <string>

// 16-bit or 24-bit integers, or 32-bit floats at full scale 1 (which can go past it: a float
// file does not clip).
enum class SampleFormat { s16, s24, f32 };

// "s16", "s24", "f32"; parse_sample_format takes the same names.
const char* sample_format_name(SampleFormat samples);
bool parse_sample_format(const std::string& text, SampleFormat& samples);
