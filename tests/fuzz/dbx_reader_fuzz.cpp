// Fuzz target of the .dbx reader: any bytes, taken as a message file and as a folder file,
// end in a listing or a format error without reading past the mapping. The reader works on a
// mapped file, so each input is written to a scratch file first.
#include "mail/oe_messages.h"
#include "mail/oe_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = "/tmp/dbx_fuzz_" + std::to_string(getpid());
    static const bool made = (std::system(("mkdir -p '" + folder + "'").c_str()), true);
    (void)made;
    const std::string path = folder + "/Folders.dbx";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    brl::ListDbxMessages(path, [&](const CMailEntry& entry) {
        std::string text, error;
        brl::ReadDbxMessage(path, static_cast<std::uint32_t>(std::strtoul(entry.m_filePath.c_str(), nullptr, 10)),
                            text, error);
    });
    brl::ResetOeStore();
    brl::ReadOeFolderList(folder, "fuzz");
    return 0;
}
