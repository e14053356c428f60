// sign0.txt to sign2.txt: the name on the first line, the text after it.
#include "core/signature_files.h"

#include "core/sjis.h"
#include "core/written_text.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/textio.h"

#include <cerrno>

namespace {

void ReadSignature(const std::string& path, CSignatureSet::Signature& sign)
{
    sign.m_reading = {};
    std::string bytes;
    if (!brl::ReadWholeFile(path, bytes))
        return;
    const std::string text = brl::ReadTextFileBytes(path, std::move(bytes), sign.m_reading);
    brl::LineReader reader(text);
    std::string line;
    bool first = true;
    // A signature line is the user's own, as long as it was typed: it is read whole.
    while (reader.NextLine(line, brl::LineReader::kNoLimit)) {
        if (std::size_t nul = line.find('\0'); nul != std::string::npos)
            line.resize(nul);
        CutAtLineBreakMb(line);
        if (first) {
            sign.m_name = line;
            first = false;
        } else {
            sign.m_text += line;
            sign.m_text += "\r\n";
        }
    }
    // The forms of each 〜 − ‖ — ¢ £ ¬ belong to the signature as the program holds it; the lines
    // only ever lose one of them (after a NUL), so an equal count is the same occurrences.
    if (!sign.m_reading.jisFormsEach.empty()) {
        std::string held = sign.m_name + "\r\n" + sign.m_text;
        if (brl::CountJisFormsEach(held) != sign.m_reading.jisFormsEach.size())
            sign.m_reading.jisFormsEach = brl::JisFormsEachOf(held, sign.m_reading);
        sign.m_reading.jisFormsText = std::move(held);
    }
}

} // namespace

std::string SignatureFilePath(const std::string& mailFolder, int n)
{
    return brl::JoinPath(mailFolder, brl::Format("sign%d.txt", n));
}

bool ReadWriteSignatures(int mode, CSignatureSet& set, const std::string& mailFolder)
{
    switch (mode) {
    case 0:
        set.m_number2 = 0;
        for (int n = 0; n < 3; ++n) {
            set.m_signs[n].m_text.clear();
            ReadSignature(SignatureFilePath(mailFolder, n), set.m_signs[n]);
        }
        return true;
    case 1:
        for (int n = 0; n < 3; ++n) {
            const CSignatureSet::Signature& sign = set.m_signs[n];
            const std::string path = SignatureFilePath(mailFolder, n);
            // A file that reads as this signature already is left as it is: the reading
            // gives every line CR LF, which the file need not have.
            CSignatureSet::Signature onDisk;
            if (brl::FileExists(path)) {
                ReadSignature(path, onDisk);
                if (onDisk.m_name == sign.m_name && onDisk.m_text == sign.m_text)
                    continue;
            }
            const std::string bytes = brl::TextFileBytes(sign.m_name + "\r\n" + sign.m_text, sign.m_reading);
            if (!brl::WriteTextFile(path, bytes, sign.m_reading.encoding)) {
                brl::ShowMessage(brl::SaveFailureText("設定の保存に失敗しました、環境を変えて起動してください"_sj, path, errno),
                                 brl::MB_ICONWARNING);
                return false;
            }
        }
        return true;
    case 2:
        for (CSignatureSet::Signature& sign : set.m_signs)
            sign.m_text.clear();
        return true;
    default:
        return true;
    }
}
