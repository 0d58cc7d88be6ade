// SPDX-License-Identifier: MIT
// The song source text (data/song.xmt): a readable, diffable form of an XM module's header,
// instruments and patterns, which tools/song_compiler turns into the embedded module.
//
// The format, line by line (a '#' at the start of a line or after a blank starts a comment; names
// are in double quotes):
//
//   song "name"                      module name, at most 20 characters
//   channels 8                       1 to 32
//   speed 12                         ticks per row at start
//   bpm 108                          tempo at start
//   frequencies linear               linear or amiga
//   restart 0                        order index played after the last one
//   order 0 1 1 2                    pattern numbers, decimal; further order lines append
//
//   instrument 0B "bass tone"        instruments in sequence from 01, numbered in hex as in the
//                                    pattern cells
//     fadeout 256                    volume fadeout as stored in XM (0 to 4095)
//     vibrato sine 0 0 0             autovibrato: sine|square|ramp-down|ramp-up, sweep, depth, rate
//     volume-envelope 0,64 8,40 30,0 sustain 1 loop 0 2
//                                    up to 12 points x,y (x in ticks, rising from 0; y 0 to 64);
//                                    sustain and loop name point indices from 0; no line: off
//     panning-envelope 0,32 20,48    the same, y 32 is the centre
//     keymap 1                       every note plays sample 1; or ranges: keymap C-0..B-3 1 C-4..B-7 2
//     sample 1 "bass" length 57329 volume 64 panning 128 relative-note 53 finetune -28
//                                    samples in sequence from 1; 16-bit, length in sample frames;
//                                    optional: loop forward|pingpong START LENGTH (in frames).
//                                    The data is silence: the program supplies the sound.
//
//   pattern 0 rows 64                patterns in sequence from 0
//   00 | C-4 01 40 ... | --- .. .. ... |
//                                    a row: its number (decimal), then one cell per channel.
//                                    Rows not written are empty; rows must rise.
//
// A cell is note, instrument, volume column and effect, as trackers show them:
//   note        C-4, C#4 ... (C-0 to B-7), === (key off), --- or ... (none)
//   instrument  01 to 80 in hex, .. for none
//   volume      00 to 40 (hex) set volume; -x / +x slide down / up; Dx / Ux fine slide down / up;
//               Sx vibrato speed; Vx vibrato depth; Px panning; Lx / Rx panning slide left /
//               right; Mx tone portamento; .. for none
//   effect      the effect letter 0-9 or A-Z and two hex digits of parameter (A0F), ... for none
#pragma once

#include <memory>
#include <string>

#include "song/song.h"

// Parses the text into a new Song. On failure returns null with "SOURCE:LINE: what is wrong" in
// *error, SOURCE being source_name.
std::unique_ptr<Song> parse_song_text(const std::string& text, const std::string& source_name,
                                      std::string* error = nullptr);

// A note as trackers name it: "C-4" -> 49, "C#4" -> 50 (C-0 is 1, B-7 is 96); -1 for a word
// that is no note name. note_name is the name of a note 1..96.
int parse_note_name(const std::string& word);
std::string note_name(int note);

// Prints a song in the same form; parse_song_text of the result gives the same song, except for
// sample data (the text carries none) and names (printed up to their first double quote).
std::string print_song_text(const Song& song);
