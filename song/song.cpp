/*
 * Defines the shared sample; its extern declaration gives the const external linkage.
 */
#include "song/song.h"

const Sample empty_sample;
