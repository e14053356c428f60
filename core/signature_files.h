// The three signature files sign0.txt to sign2.txt of the mail folder: the first line
// is the signature's name, the rest its text.
#pragma once

#include <string>

#include "core/server_entry.h"

// mode 0 reads the three files into `set` (a missing file leaves that name as it was
// and its text empty), mode 1 writes them (each to a temporary file renamed over the old
// one; a failure shows a message naming the file and the reason, and stops), mode 2 empties
// the three texts.
// A file is read by the program's text rule (UTF-8 and EUC-JP decoded, characters Shift-JIS
// lacks standing as 〓), one the program wrote and that is as it left it in the encoding it was
// written in (see TextFileEncoding), and written back in the encoding and with the line ends it
// was read in (see TextFileBytes); a file that reads as its signature already is not written.
// Returns false when a file could not be written.
bool ReadWriteSignatures(int mode, CSignatureSet& set, const std::string& mailFolder);
// "<mail folder>/sign<n>.txt", n 0-2.
std::string SignatureFilePath(const std::string& mailFolder, int n);
