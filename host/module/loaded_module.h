// Parts of the program built as libraries of their own and loaded when first
// needed, so that a run that never needs them (most runs: a disc of WAVE or
// FLAC files, or a real drive, with no lookup) never loads what they link:
// FFmpeg's libraries and libcurl are more than half of the start-up time and
// of the memory of a player that is only waiting.
//
// A part is looked for in one folder, by where the running program is: a
// program in the build folder takes the build's modules/, any other the
// folder the parts are installed in beside its own (../lib/zembrovalithquarnex
// from bin/). Never the working folder, nor a path from outside.
#pragma once

#include <string>

namespace host {

// The address of symbol in the part named module ("zembrovalithquarnex-ffmpeg"
// for zembrovalithquarnex-ffmpeg.so), the part loaded at the first call and
// kept to the end. Null, with reason (one line: what could not be loaded, and
// the loader's word for why), when it cannot be loaded or lacks the symbol;
// a part that could not be loaded is not tried again. Safe from any thread.
void* ModuleSymbol(const std::string& module, const char* symbol, std::string& reason);

// The folder parts are looked for in; empty when the running program cannot
// be found.
std::string ModuleFolder();

}  // namespace host
