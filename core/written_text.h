// The program's memory of the text files it wrote, so that it reads each back in the encoding
// it wrote it in, without a guess, for as long as the file is as the program left it.
#pragma once

#include "core/text_encoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace brl {

// The memory lives in "textfiles.txt" of the data folder, a line for each file: the encoding
// written, the file's state right after the write (inode, size, write and change times in ns,
// see FileState), a 128-bit XXH3 hash of the bytes written, and the file's path as the program
// named it. A file is as the program left it while its state is the same: another program's
// write, a copy over the file, a restore from a backup (even with the old write time and the
// same bytes) all change its change time, which no program can set. On a file system that keeps
// its times in whole milliseconds or coarser (FAT, network file systems), where a write can leave
// them as they were, the hash of the bytes must agree as well. Files the program wrote before it
// kept this memory, and files it did not write, are read by the guess. The memory is that of the
// data folder set when it was loaded (LoadWrittenTextRecord, at the start of a run, or else at
// the first question); nothing is kept while no data folder is set.
inline constexpr const char* kWrittenTextFileName = "textfiles.txt";

// WriteFileAtomic, and on success the file remembered as `bytes` written in `encoding`.
bool WriteTextFile(std::string_view path, std::string_view bytes, TextEncoding encoding, unsigned mode = 0644);

// Remembers the file at `path`, just written otherwise (appended, copied), as holding `bytes`
// in `encoding`; a file that does not hold those bytes now is forgotten instead.
void NoteTextFileWritten(std::string_view path, std::string_view bytes, TextEncoding encoding);

// The encoding the program wrote the file at `path` in, when it is still as the program left
// it: `bytes`, just read from it, are the bytes written. Empty otherwise.
std::optional<TextEncoding> WrittenTextEncoding(std::string_view path, std::string_view bytes);

// Whether the file at `path` is in the state the program left it in, as far as its state tells
// without its bytes; `encoding` then receives the encoding written. A reader that means to read
// the file whole confirms with WrittenTextEncoding.
bool WrittenTextStateMatches(std::string_view path, TextEncoding& encoding);

// Reads the record of the data folder now set afresh, as at the start of a run.
void LoadWrittenTextRecord();

// The encoding of the file at `path` whose bytes are `bytes`: the one it was written in when the
// program wrote it and it is unchanged since, else DetectTextEncoding's.
TextEncoding TextFileEncoding(std::string_view path, std::string_view bytes);

} // namespace brl
