// Signatures of Windows Mail or Outlook Express (from an imported registry export) copied
// into the program's three signature slots (sign0.txt to sign2.txt).
#pragma once

#include <string>
#include <vector>

namespace brl {

struct ImportableSignature {
    std::string name;
    std::string text;        // type 1
    std::string file;        // type 2: the file the signature's text is in
    int type = 1;
    bool isDefault = false;
};

// Up to 100 signatures of the key store, in key order, ending at the first without a name:
// Windows Mail's for importKind 4, else those of the default Outlook Express identity.
std::vector<ImportableSignature> ListRegistrySignatures(int importKind);

// The signature's text: its own for type 1; for type 2 its file's content, the file looked up
// by its name in `regFolder` (where the registry export came from) when its own path, a
// path of the other machine, does not exist here. False with a Japanese message for a
// missing file or one over 64 KiB.
bool SignatureContent(const ImportableSignature& signature, const std::string& regFolder, std::string& text,
                      std::string& message);

struct SignatureRow {
    ImportableSignature signature;
    bool checked = false;
    int place = -1;   // signature slot 0-2, -1 none
};

// The first slot 0-2 no checked row holds; 0 when all are held.
int FirstFreePlace(const std::vector<SignatureRow>& rows);

// The import of the checked rows, asking and refusing through ShowMessage. True when the
// dialog may close (an empty list closes at once).
bool ImportSignatures(const std::vector<SignatureRow>& rows, const std::string& mailFolder,
                      const std::string& regFolder);

} // namespace brl
